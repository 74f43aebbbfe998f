/*
 * Parses the FAT boot sector into a Boot and lists the areas a quick format must clear. parse
 * reads the parameter block, rejects inconsistent values and derives where cluster 2 starts.
 * addMetadata adds everything before the data area and, on FAT32 only, walks the root directory's
 * cluster chain through a TableCache, masking each entry to 28 bits.
 */
#include "fs/fat/fat_boot.h"
#include "fs/common/chain.h"
#include "fs/common/checked.h"

#include <algorithm>

namespace oblivo::fs::fat {

namespace {
// A directory holds at most 65536 entries of 32 bytes.
constexpr int64_t kMaxDirectoryBytes = int64_t(65536) * 32;
}

bool hasSignature(ByteView s)
{
    return s.u8(510) == 0x55 && s.u8(511) == 0xAA && (s.matches(54, "FAT") || s.matches(82, "FAT32"));
}

std::optional<Boot> parse(ByteView s)
{
    if (s.size() < 512)
        return std::nullopt;
    Boot b;
    b.bytesPerSector = s.u16(11);
    b.sectorsPerCluster = s.u8(13);
    b.reservedSectors = s.u16(14);
    b.fatCount = s.u8(16);
    b.rootEntries = s.u16(17);
    // A zero 16-bit field means the 32-bit one holds the value; a zero 16-bit sectors-per-FAT
    // count is also what marks the volume as FAT32.
    b.totalSectors = s.u16(19) ? s.u16(19) : s.u32(32);
    b.sectorsPerFat = s.u16(22) ? s.u16(22) : s.u32(36);
    b.fat32 = s.u16(22) == 0;
    // Only the low 28 bits number a cluster; the top four are masked off.
    b.rootCluster = b.fat32 ? s.u32(44) & 0x0FFFFFFF : 0;
    // Jump opcodes 0xEB or 0xE9 must open the sector; every zero checked here would otherwise
    // become a division by zero or an empty layout below.
    if (!isPowerOfTwo(b.bytesPerSector) || b.bytesPerSector < 512 || b.bytesPerSector > 4096
        || !isPowerOfTwo(b.sectorsPerCluster) || b.reservedSectors == 0 || b.fatCount == 0
        || b.totalSectors == 0 || b.sectorsPerFat == 0 || (s.u8(0) != 0xEB && s.u8(0) != 0xE9))
        return std::nullopt;
    // Rounds the fixed root directory up to whole sectors: 512 entries * 32 = 16384 bytes = 32
    // sectors of 512 bytes; it is 0 on FAT32.
    const uint64_t rootSectors = (uint64_t(b.rootEntries) * 32 + b.bytesPerSector - 1) / b.bytesPerSector;
    // At most 2^16 + 2^8 * 2^32 + 2^11: no overflow in 64 bits.
    const uint64_t meta = b.reservedSectors + uint64_t(b.fatCount) * b.sectorsPerFat + rootSectors;
    // Metadata that fills the whole volume leaves no data area, and totalSectors - meta below
    // would underflow.
    if (meta >= b.totalSectors)
        return std::nullopt;
    b.clusterBytes = int64_t(b.bytesPerSector) * b.sectorsPerCluster;
    b.dataStart = int64_t(meta * b.bytesPerSector);
    b.dataClusters = (b.totalSectors - meta) / b.sectorsPerCluster;
    return b;
}

void addMetadata(const Boot &b, const VolumeReader &read, ExtentList &out)
{
    const int64_t size = out.volumeSize();
    out.add(0, b.dataStart);
    // FAT12/16 keep their root directory inside [0, dataStart), already added, so only FAT32 needs
    // the walk.
    if (b.rootEntries != 0 || b.dataStart >= size)
        return;
    // FAT32: the root directory is a cluster chain, no longer than a directory can be and
    // no longer than the volume has clusters.
    const int64_t fatOffset = int64_t(b.reservedSectors) * b.bytesPerSector;
    const uint64_t clustersInVolume = uint64_t((size - b.dataStart) / b.clusterBytes);
    const uint64_t limit = std::min<uint64_t>(b.dataClusters, clustersInVolume) + 2;
    // For example, 4 KiB clusters give 2 MiB / 4 KiB + 1 = 513 steps.
    const uint64_t maxSteps = uint64_t(kMaxDirectoryBytes / b.clusterBytes) + 1;
    TableCache fatTable(read, size, fatOffset, int64_t(limit) * 4);
    walkChain(b.rootCluster, limit, maxSteps,
              [&](uint32_t c, uint32_t *n) {
                  // An unreadable entry ends the walk; the mask keeps the reserved top bits from
                  // turning a valid link into an out-of-range number.
                  if (!fatTable.u32At(int64_t(c) * 4, n))
                      return false;
                  *n &= 0x0FFFFFFF;
                  return true;
              },
              [&](uint32_t c) { out.addScaled(b.dataStart, int64_t(c) - 2, 1, b.clusterBytes); });
}

} // namespace oblivo::fs::fat
