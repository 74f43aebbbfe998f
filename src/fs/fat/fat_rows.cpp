/*
 * Turns FAT and exFAT boot sectors into the label/value rows of the information panel. fatRows
 * shows raw parameter-block fields whether or not the sector parses. exfatRows shows only the OEM
 * name unless exfat::parse succeeds. Both set sectorCountRow, the index of the row holding the
 * sector count, and volumeBytes only from a parsed Boot.
 */
#include "fs/boot_rows.h"
#include "fs/exfat/exfat_boot.h"
#include "fs/fat/fat_boot.h"

namespace oblivo::fs {

namespace {

// Decodes 8 bytes at offset, cut at the first NUL. When the sector is too short it reads zero
// bytes and returns an empty string.
QString text8(ByteView s, size_t offset)
{
    QByteArray raw(reinterpret_cast<const char *>(s.data() + offset), s.has(offset, 8) ? 8 : 0);
    const qsizetype nul = raw.indexOf('\0');
    if (nul >= 0)
        raw.truncate(nul);
    return QString::fromLocal8Bit(raw);
}

} // namespace

// Upper-case hex padded with zeros to at least 8 digits: 0x1a2b becomes "00001A2B". Wider values
// keep all their digits.
QString hex8(quint64 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

BootRows fatRows(ByteView s)
{
    // Shows the little-endian field of the given width as an unsigned decimal.
    auto dec = [&s](size_t offset, int bytes) { return QString::number(s.le(offset, bytes)); };
    BootRows r;
    r.rows = {
        {QStringLiteral("OEM Name:"), text8(s, 3)},
        {QStringLiteral("Bytes/Sector:"), dec(11, 2)},
        {QStringLiteral("Sectors/Cluster:"), dec(13, 1)},
        {QStringLiteral("Reserved Sectors:"), dec(14, 2)},
        {QStringLiteral("# of FAT Copies:"), dec(16, 1)},
        {QStringLiteral("Root Entry Count Limit:"), dec(17, 2)},
        {QStringLiteral("Old Sectors:"), dec(19, 2)},
        {QStringLiteral("Media Descriptor:"), dec(21, 1)},
        {QStringLiteral("Old Sectors/FAT:"), dec(22, 2)},
        {QStringLiteral("Sectors/Track:"), dec(24, 2)},
        {QStringLiteral("Heads: "), dec(26, 2)},
        {QStringLiteral("Hidden Sectors:"), dec(28, 4)},
        {QStringLiteral("Sector Count:"), dec(32, 4)},
        {QStringLiteral("Flags:"), dec(40, 2)},
        {QStringLiteral("Version:"), dec(42, 2)},
        {QStringLiteral("Root Directory Start Cluster:"), dec(44, 4)},
        {QStringLiteral("Filesystem Info Sector:"), dec(48, 2)},
        {QStringLiteral("FAT Backup Sector:"), dec(50, 2)},
        {QStringLiteral("Drive Number:"), dec(64, 2)},
        {QStringLiteral("Extra Signature:"), dec(66, 1)},
    };
    // Small volumes keep their sector count in the old 16-bit field.
    if (const auto b = fat::parse(s)) {
        // Row 6 is "Old Sectors:" and row 12 is "Sector Count:"; the count is taken from the same
        // field that parse used.
        r.sectorCountRow = s.u16(19) ? 6 : 12;
        // totalSectors is below 2^32 and bytesPerSector at most 4096, so the product fits.
        r.volumeBytes = int64_t(b->totalSectors * b->bytesPerSector);
    }
    return r;
}

BootRows exfatRows(ByteView s)
{
    BootRows r;
    r.rows = {{QStringLiteral("OEM Name:"), text8(s, 3)}};
    const auto b = exfat::parse(s);
    if (!b)
        return r;
    auto num = [](quint64 v) { return QString::number(v); };
    // The revision's high byte is the major number and the low byte is the two-digit minor: 0x0100
    // shows as "1.00".
    r.rows += {
        {QStringLiteral("Bytes/Sector:"), num(quint64(b->bytesPerSector))},
        {QStringLiteral("Sectors/Cluster:"), num(quint64(1) << b->sectorsPerClusterShift)},
        {QStringLiteral("Cluster Size:"), num(quint64(b->clusterBytes))},
        {QStringLiteral("Partition Offset:"), num(b->partitionOffset)},
        {QStringLiteral("Sector Count:"), num(b->volumeLength)},
        {QStringLiteral("FAT Offset:"), num(b->fatOffset)},
        {QStringLiteral("FAT Length:"), num(b->fatLength)},
        {QStringLiteral("# of FAT Copies:"), num(b->fatCount)},
        {QStringLiteral("Cluster Heap Offset:"), num(b->clusterHeapOffset)},
        {QStringLiteral("Cluster Count:"), num(b->clusterCount)},
        {QStringLiteral("Root Directory Start Cluster:"), num(b->rootCluster)},
        {QStringLiteral("Volume Serial Number:"), hex8(b->serial)},
        {QStringLiteral("Revision:"), QStringLiteral("%1.%2").arg(b->revision >> 8).arg(b->revision & 0xFF, 2, 10, QLatin1Char('0'))},
        {QStringLiteral("Volume Flags:"), num(b->volumeFlags)},
        {QStringLiteral("Drive Number:"), num(b->driveSelect)},
        {QStringLiteral("Percent in Use:"), b->percentInUse == 0xFF ? QStringLiteral("unknown") : num(b->percentInUse)},
    };
    // Row 5 is "Sector Count:".
    r.sectorCountRow = 5;
    // Shifting is only done when it cannot overflow int64; otherwise volumeBytes is left unset.
    if (b->volumeLength <= uint64_t(INT64_MAX) >> b->bytesPerSectorShift)
        r.volumeBytes = int64_t(b->volumeLength << b->bytesPerSectorShift);
    return r;
}

} // namespace oblivo::fs
