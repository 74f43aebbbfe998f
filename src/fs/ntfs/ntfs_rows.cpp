/*
 * Turns an NTFS boot sector into the label/value rows of the information panel. Raw fields are
 * shown even when ntfs::parse fails. The parsed Boot, when present, sizes records in bytes, sets
 * sectorCountRow and derives volumeBytes.
 */
#include "fs/boot_rows.h"
#include "fs/common/checked.h"
#include "fs/ntfs/ntfs_boot.h"

namespace oblivo::fs {

BootRows ntfsRows(ByteView s)
{
    auto dec = [&s](size_t offset, int bytes) { return QString::number(s.le(offset, bytes)); };
    auto decSigned = [&s](size_t offset) { return QString::number(s.s64(offset)); };
    const auto boot = ntfs::parse(s);
    // Record and index block sizes: a positive byte counts clusters, a negative one is
    // a power of two in bytes; shown in bytes either way.
    auto bytesOf = [&](size_t offset) {
        // Without a parsed Boot, or when the byte makes no sense, the raw signed byte is shown
        // instead.
        const int64_t bytes = boot ? ntfs::recordBytes(s.s8(offset), boot->clusterBytes) : 0;
        return bytes > 0 ? QString::number(bytes) : QString::number(s.s8(offset));
    };
    // The OEM name is the 8 bytes at offset 3, cut at the first NUL, and empty when the sector is
    // too short.
    QByteArray oem(reinterpret_cast<const char *>(s.data() + 3), s.has(3, 8) ? 8 : 0);
    if (const qsizetype nul = oem.indexOf('\0'); nul >= 0)
        oem.truncate(nul);
    BootRows r;
    r.rows = {
        {QStringLiteral("OEM Name:"), QString::fromLocal8Bit(oem)},
        {QStringLiteral("Bytes/Sector:"), dec(11, 2)},
        {QStringLiteral("Sectors/Cluster:"), dec(13, 1)},
        {QStringLiteral("Reserved Sectors:"), dec(14, 2)},
        {QStringLiteral("Media Descriptor:"), dec(21, 1)},
        {QStringLiteral("Sectors/Track:"), dec(24, 2)},
        {QStringLiteral("Heads:"), dec(26, 2)},
        {QStringLiteral("Hidden Sectors:"), dec(28, 4)},
        {QStringLiteral("Total Sector Count:"), decSigned(40)},
        {QStringLiteral("Drive Ext. Serial Number:"), hex8(s.u64(72))},
        {QStringLiteral("Boot Block Checksum:"), hex8(s.u32(80))},
        {QStringLiteral("Master File Table Info"), QString()},
        {QStringLiteral("Starting Cluster:"), decSigned(48)},
        {QStringLiteral("Mirror Starting Cluster:"), decSigned(56)},
        {QStringLiteral("File Record Size (Bytes):"), bytesOf(64)},
        {QStringLiteral("Index Block Size (Bytes):"), bytesOf(68)},
    };
    if (boot) {
        // Row 8 is "Total Sector Count:".
        r.sectorCountRow = 8;
        // volumeBytes is set only when the sector count converts to signed and its product with
        // the sector size does not overflow.
        if (const auto sectors = asSigned(boot->totalSectors))
            if (const auto bytes = checkedMul(*sectors, boot->bytesPerSector))
                r.volumeBytes = *bytes;
    }
    return r;
}

} // namespace oblivo::fs
