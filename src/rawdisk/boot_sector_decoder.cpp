/*
 * Builds the drive information rows and the viewer's cluster maximum from a drive identity and a
 * boot sector. decodeBootSector adds the identity rows first. It then fetches sector 0 through the
 * reader chosen by OS family and file system, and hands the bytes to the fs table builders through
 * a ByteView. Last, it asks the matching cluster-maximum helper, which rounds and bounds the
 * result through clusterMaximumOf.
 */
#include "rawdisk/boot_sector_decoder.h"

#include "base/byte_size.h"
#include "fs/boot_rows.h"
#include "fs/exfat/exfat_boot.h"
#include "fs/ntfs/ntfs_boot.h"

#include <cmath>

namespace oblivo {

namespace {

// Shortest sector the table builders are given; a shorter read is treated as no sector at all.
constexpr qsizetype kMinSector = 512;

fs::ByteView view(const QByteArray &s) { return fs::ByteView(s.constData(), size_t(s.size())); }

QList<InfoRow> withSize(fs::BootRows r)
{
    // The size goes after the count only when the builder named a row inside its own list and a
    // positive volume size; otherwise the rows pass unchanged.
    if (r.sectorCountRow >= 0 && r.sectorCountRow < r.rows.size() && r.volumeBytes > 0)
        r.rows[r.sectorCountRow].value += QStringLiteral(" (%1)").arg(FormatByteSize(r.volumeBytes));
    return r.rows;
}

} // namespace

QString hex8(quint64 value)
{
    return fs::hex8(value);
}

qint32 clusterMaximumOf(double sectors, double sectorsPerCluster)
{
    // Volumes of 2^31 or more clusters get the largest maximum the field can hold; the
    // component still bounds the reads by the volume's own cluster count.
    const double q = std::nearbyint(sectors / sectorsPerCluster);
    // Also catches NaN, as from 0/0, and negative quotients, which all give 0.
    if (!(q > 0))
        return 0;
    // Example: 1000 sectors at 8 per cluster give 125; 1001 sectors at 2 give 500.5, which rounds
    // to 500.
    if (q >= 2147483647.0)
        return 2147483647;
    return qint32(q);
}

QList<InfoRow> fatBootRows(const QByteArray &s) { return withSize(fs::fatRows(view(s))); }
QList<InfoRow> exfatBootRows(const QByteArray &s) { return withSize(fs::exfatRows(view(s))); }
QList<InfoRow> ntfsBootRows(const QByteArray &s) { return withSize(fs::ntfsRows(view(s))); }

std::optional<qint32> fatClusterMaximum(const QByteArray &s)
{
    const fs::ByteView v = view(s);
    if (const uint8_t spc = v.u8(13); spc != 0)
        return clusterMaximumOf(double(v.u32(32)), double(spc));
    // exFAT keeps no sectors-per-cluster byte; its own volume length and cluster shift
    // give the number of cluster-sized blocks instead. Anything else states no maximum.
    if (const auto b = fs::exfat::parse(v))
        return clusterMaximumOf(double(b->volumeLength), std::ldexp(1.0, int(b->sectorsPerClusterShift)));
    return std::nullopt;
}

std::optional<qint32> ntfsClusterMaximum(const QByteArray &s)
{
    const fs::ByteView v = view(s);
    const uint64_t spc = fs::ntfs::sectorsPerCluster(v.u8(13));
    if (spc == 0)
        return std::nullopt;
    return clusterMaximumOf(double(v.s64(40)), double(spc));
}

BootDecoding decodeBootSector(const DriveIdentity &id, const QString &osFamily,
                              const SectorReader &readNT, const SectorReader &readVWin32)
{
    BootDecoding d;
    d.rows.append({QStringLiteral("Volume Label:"), id.volumeName});
    d.rows.append({QStringLiteral("Serial Number:"), hex8(id.serialNumber)});
    d.rows.append({QStringLiteral("Filesystem:"), id.fileSystem});

    auto read = [](const SectorReader &reader) -> std::optional<QByteArray> {
        // A missing reader and a sector shorter than 512 bytes both count as unreadable, so the
        // builders never read past the end of a short buffer.
        if (!reader)
            return std::nullopt;
        std::optional<QByteArray> sector = reader();
        if (sector && sector->size() < kMinSector)
            return std::nullopt;
        return sector;
    };

    if (id.fileSystem.contains(QLatin1String("UDF"), Qt::CaseInsensitive)) {
        d.rows.append({QStringLiteral("CD-/DVD-ROM filesystem."), QString()});
        d.rows.append({QStringLiteral("Boot sector not available, but raw clusters can still be read."), QString()});
    }
    if (id.fileSystem.isEmpty())
        d.rows.append({QStringLiteral("No disk present in this drive."), QString()});
    // This test also matches exFAT; the sector's signature then picks the exFAT table over the FAT
    // one. A family other than NT or 9x reads nothing and adds no row.
    if (id.fileSystem.contains(QLatin1String("FAT"), Qt::CaseInsensitive)) {
        std::optional<QByteArray> sector;
        if (osFamily == QLatin1String("NT"))
            sector = read(readNT);
        else if (osFamily == QLatin1String("9x"))
            sector = read(readVWin32);
        if (sector) {
            d.rows.append(fs::exfat::hasSignature(view(*sector)) ? exfatBootRows(*sector) : fatBootRows(*sector));
            if (auto max = fatClusterMaximum(*sector))
                d.clusterMaximum = max;
        }
    }
    if (id.fileSystem.contains(QLatin1String("NTFS"), Qt::CaseInsensitive)) {
        // NTFS is read only through the NT reader, whatever the family; a failed read adds the
        // error row and leaves clusterMaximum empty.
        if (std::optional<QByteArray> sector = read(readNT)) {
            d.rows.append(ntfsBootRows(*sector));
            if (auto max = ntfsClusterMaximum(*sector))
                d.clusterMaximum = max;
        } else {
            d.rows.append({QStringLiteral("ERROR - Unable to read boot sector!"), QString()});
        }
    }
    return d;
}

} // namespace oblivo
