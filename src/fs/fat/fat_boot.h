#pragma once
// FAT12/16/32: the BIOS parameter block of sector 0, the volume's layout derived from
// it, and the areas a quick format must clear (reserved sectors, FATs, root directory).
#include "fs/common/byte_view.h"
#include "fs/common/extent.h"

#include <cstdint>
#include <optional>

namespace oblivo::fs::fat {

bool hasSignature(ByteView sector); // 55 AA and "FAT" at 54 or "FAT32" at 82

struct Boot {
    uint32_t bytesPerSector = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t reservedSectors = 0;
    uint32_t fatCount = 0;
    uint32_t rootEntries = 0;   // 0 on FAT32
    uint64_t totalSectors = 0;  // the 16-bit count, else the 32-bit one
    uint64_t sectorsPerFat = 0; // the 16-bit count, else the FAT32 one
    uint32_t rootCluster = 0;   // FAT32
    int64_t clusterBytes = 0;
    int64_t dataStart = 0;      // byte offset of cluster 2
    uint64_t dataClusters = 0;
    bool fat32 = false;
};

// Nothing when the parameter block is inconsistent (zero or non-power-of-two sizes, no
// jump instruction, metadata larger than the volume).
std::optional<Boot> parse(ByteView sector);

// The metadata areas of a volume of volumeSize bytes, read through read.
void addMetadata(const Boot &boot, const VolumeReader &read, ExtentList &out);

} // namespace oblivo::fs::fat
