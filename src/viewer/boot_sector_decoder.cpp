/*
 * Decodes a volume's first sector into label and value rows for display and, where the figures
 * allow, derives the largest cluster number the viewer may show. decodeBootSector lists the
 * drive's identity first, then picks the decoding by the file system name: FAT-family names read
 * the sector through the reader matching the OS family, NTFS names always through the NT reader.
 * The row builders read fixed little-endian fields at known offsets, and the cluster-maximum
 * helpers divide a sector count by the sectors per cluster, rounding and capping the result to a
 * 32-bit value.
 */
#include "viewer/boot_sector_decoder.h"

#include <cmath>
#include <cstring>

namespace oblivo {

namespace {

// Any sector shorter than this is refused before decoding, so the fixed offsets read below, the
// highest being 109 for the exFAT shift, stay inside the buffer.
constexpr qsizetype kMinSector = 512;

// Assembles an unsigned little-endian value from the last byte down, so bytes 00 02 at offset 11
// give 0x0200, that is 512.
quint64 le(const QByteArray &s, int offset, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(s[offset + i]);
    return v;
}

QString dec(const QByteArray &s, int offset, int bytes) { return QString::number(le(s, offset, bytes)); }
// Reads eight bytes and shows them as a signed 64-bit number.
QString decSigned(const QByteArray &s, int offset) { return QString::number(qint64(le(s, offset, 8))); }

// Shows the 8-byte name field up to its first NUL byte, in the local 8-bit encoding.
QString text8(const QByteArray &s, int offset)
{
    QByteArray raw = s.mid(offset, 8);
    const qsizetype nul = raw.indexOf('\0');
    if (nul >= 0)
        raw.truncate(nul);
    return QString::fromLocal8Bit(raw);
}

bool isExfat(const QByteArray &s) { return std::memcmp(s.constData() + 3, "EXFAT   ", 8) == 0; }

} // namespace

// Gives eight uppercase hex digits, zero-padded, so 0x1A2B gives 00001A2B; a wider value keeps all
// its digits, since the width is only a minimum.
QString hex8(quint64 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

qint32 clusterMaximumOf(double sectors, double sectorsPerCluster)
{
    // Volumes of 2^31 or more clusters get the largest maximum the field can hold; the
    // component still bounds the reads by the volume's own cluster count.
    const double q = std::nearbyint(sectors / sectorsPerCluster);
    // Written as a negated test so that a NaN quotient also gives 0; as an example, 1,000,000
    // sectors at 8 a cluster give 125000.
    if (!(q > 0))
        return 0;
    if (q >= 2147483647.0)
        return 2147483647;
    return qint32(q);
}

QList<InfoRow> fatBootRows(const QByteArray &s)
{
    return {
        {QStringLiteral("OEM Name:"), text8(s, 3)},
        {QStringLiteral("Bytes/Sector:"), dec(s, 11, 2)},
        {QStringLiteral("Sectors/Cluster:"), dec(s, 13, 1)},
        {QStringLiteral("Reserved Sectors:"), dec(s, 14, 2)},
        {QStringLiteral("# of FAT Copies:"), dec(s, 16, 1)},
        {QStringLiteral("Root Entry Count Limit:"), dec(s, 17, 2)},
        {QStringLiteral("Old Sectors:"), dec(s, 19, 2)},
        {QStringLiteral("Media Descriptor:"), dec(s, 21, 1)},
        {QStringLiteral("Old Sectors/FAT:"), dec(s, 22, 2)},
        {QStringLiteral("Sectors/Track:"), dec(s, 24, 2)},
        {QStringLiteral("Heads: "), dec(s, 26, 2)},
        {QStringLiteral("Hidden Sectors:"), dec(s, 28, 4)},
        {QStringLiteral("Sector Count:"), dec(s, 32, 4)},
        {QStringLiteral("Flags:"), dec(s, 40, 2)},
        {QStringLiteral("Version:"), dec(s, 42, 2)},
        {QStringLiteral("Root Directory Start Cluster:"), dec(s, 44, 4)},
        {QStringLiteral("Filesystem Info Sector:"), dec(s, 48, 2)},
        {QStringLiteral("FAT Backup Sector:"), dec(s, 50, 2)},
        {QStringLiteral("Drive Number:"), dec(s, 64, 2)},
        {QStringLiteral("Extra Signature:"), dec(s, 66, 1)},
    };
}

QList<InfoRow> ntfsBootRows(const QByteArray &s)
{
    return {
        {QStringLiteral("OEM Name:"), text8(s, 3)},
        {QStringLiteral("Bytes/Sector:"), dec(s, 11, 2)},
        {QStringLiteral("Sectors/Cluster:"), dec(s, 13, 1)},
        {QStringLiteral("Reserved Sectors:"), dec(s, 14, 2)},
        {QStringLiteral("Media Descriptor:"), dec(s, 21, 1)},
        {QStringLiteral("Sectors/Track:"), dec(s, 24, 2)},
        {QStringLiteral("Heads:"), dec(s, 26, 2)},
        {QStringLiteral("Hidden Sectors:"), dec(s, 28, 4)},
        {QStringLiteral("Total Sector Count:"), decSigned(s, 40)},
        {QStringLiteral("Drive Ext. Serial Number:"), hex8(le(s, 72, 8))},
        {QStringLiteral("Boot Block Checksum:"), hex8(le(s, 80, 4))},
        {QStringLiteral("Master File Table Info"), QString()},
        {QStringLiteral("Starting Cluster:"), decSigned(s, 48)},
        {QStringLiteral("Mirror Starting Cluster:"), decSigned(s, 56)},
        {QStringLiteral("File Record Size (Clusters):"), dec(s, 64, 4)},
        {QStringLiteral("Clusters/Index Block:"), dec(s, 68, 4)},
    };
}

std::optional<qint32> fatClusterMaximum(const QByteArray &s)
{
    // A non-zero sectors-per-cluster byte means the 32-bit sector count at offset 32 applies.
    const quint64 spc = le(s, 13, 1);
    if (spc != 0)
        return clusterMaximumOf(double(le(s, 32, 4)), double(spc));
    // exFAT keeps no sectors-per-cluster byte; its own volume length and cluster shift
    // give the number of cluster-sized blocks instead. Anything else keeps the old maximum.
    const quint64 shift = le(s, 109, 1);
    // The shift is the power of two of sectors per cluster, so a shift of 3 means 8; shifts above
    // 25 are refused.
    if (isExfat(s) && shift <= 25)
        return clusterMaximumOf(double(le(s, 72, 8)), std::ldexp(1.0, int(shift)));
    return std::nullopt;
}

std::optional<qint32> ntfsClusterMaximum(const QByteArray &s)
{
    const quint64 code = le(s, 13, 1);
    // Clusters beyond 64 KiB store a negative power-of-two exponent (F8h: 2^8 sectors).
    const double spc = code <= 0x80 ? double(code) : std::ldexp(1.0, int(256 - code));
    if (spc == 0)
        return std::nullopt;
    return clusterMaximumOf(double(qint64(le(s, 40, 8))), spc);
}

BootDecoding decodeBootSector(const DriveIdentity &id, const QString &osFamily,
                              const SectorReader &readNT, const SectorReader &readVWin32)
{
    BootDecoding d;
    d.rows.append({QStringLiteral("Volume Label:"), id.volumeName});
    d.rows.append({QStringLiteral("Serial Number:"), hex8(id.serialNumber)});
    d.rows.append({QStringLiteral("Filesystem:"), id.fileSystem});

    // An absent reader, a reader returning nothing or a sector under the minimum size all give no
    // sector.
    auto read = [](const SectorReader &reader) -> std::optional<QByteArray> {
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
    // These tests are independent: a name such as exFAT contains FAT and takes this branch, and an
    // OS family other than NT or 9x reads nothing and adds no rows.
    if (id.fileSystem.contains(QLatin1String("FAT"), Qt::CaseInsensitive)) {
        std::optional<QByteArray> sector;
        if (osFamily == QLatin1String("NT"))
            sector = read(readNT);
        else if (osFamily == QLatin1String("9x"))
            sector = read(readVWin32);
        if (sector) {
            d.rows.append(fatBootRows(*sector));
            // The maximum is set only when one can be derived; otherwise the decoding keeps its
            // default.
            if (auto max = fatClusterMaximum(*sector))
                d.clusterMaximum = max;
        }
    }
    // Unlike the FAT branch, a failed or short NTFS read adds an error row.
    if (id.fileSystem.contains(QLatin1String("NTFS"), Qt::CaseInsensitive)) {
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
