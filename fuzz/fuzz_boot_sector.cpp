// Feeds arbitrary bytes as a boot sector to the decoding, the geometry parser and every
// file system's parse of its first bytes.
#include "fs/boot_rows.h"
#include "fs/volume_kind.h"
#include "rawdisk/raw_disk_access.h"
#include "rawdisk/boot_sector_decoder.h"
#include "rawdisk/hex_layout.h"

#include <cstddef>
#include <cstdint>

using namespace oblivo;

// The whole input is wrapped once and reused, unchanged, for every file system name tried below.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray sector(reinterpret_cast<const char *>(data), qsizetype(size));
    // The reader takes no position, so each read the decoder makes returns the same whole input.
    const SectorReader read = [&]() -> std::optional<QByteArray> { return sector; };
    // The empty name runs the decoder with no file system named.
    static const char *const names[] = {"FAT", "FAT32", "exFAT", "NTFS", "UDF", "EXT4", ""};
    for (const char *name : names) {
        const BootDecoding d = decodeBootSector({QStringLiteral("L"), size, QString::fromLatin1(name)},
                                                QStringLiteral("NT"), read, read);
        // A decoding with fewer than three rows, or with a negative cluster maximum, stops the run
        // as a failure.
        if (d.rows.size() < 3 || (d.clusterMaximum && *d.clusterMaximum < 0))
            __builtin_trap();
    }
    // Each value is passed as the device's sector size, so the geometry is derived once for each.
    for (int32_t deviceSector : {512, 4096}) {
        rawdisk::DiskGeometry g;
        if (rawdisk::GeometryFromBootSector(data, size, deviceSector, g)
            && (g.SectorsPerCluster <= 0 || g.ClusterSize <= 0 || g.TotalClusters < 0))
            __builtin_trap();
    }
    const fs::ByteView view(data, size);
    if (const auto g = fs::parseGeometry(view); g && (g->clusterBytes <= 0 || g->bytesPerSector <= 0))
        __builtin_trap();
    // Each parser must give a non-negative volume size and a sectorCountRow that indexes one of
    // its own rows.
    for (const fs::BootRows &r : {fs::fatRows(view), fs::exfatRows(view), fs::ntfsRows(view)})
        if (r.volumeBytes < 0 || r.sectorCountRow >= r.rows.size())
            __builtin_trap();
    const HexLayout layout{qint64(size)};
    // At most the first four rows are dumped, whatever the input size.
    for (qint64 row = 0; row < layout.rowCount() && row < 4; ++row)
        (void)layout.dumpLine(sector, row);
    return 0;
}
