#pragma once
// exFAT: the main boot sector, the layout it states, and the areas a quick format must
// clear (boot regions, FATs, the root directory's clusters).
#include "fs/common/byte_view.h"
#include "fs/common/extent.h"

#include <cstdint>
#include <optional>

namespace oblivo::fs::exfat {

bool hasSignature(ByteView sector); // "EXFAT   " at 3

struct Boot {
    uint64_t partitionOffset = 0;
    uint64_t volumeLength = 0;    // sectors
    uint32_t fatOffset = 0;       // sectors
    uint32_t fatLength = 0;       // sectors
    uint32_t clusterHeapOffset = 0; // sectors
    uint32_t clusterCount = 0;
    uint32_t rootCluster = 0;
    uint32_t serial = 0;
    uint16_t revision = 0;
    uint16_t volumeFlags = 0;
    uint32_t bytesPerSectorShift = 0;
    uint32_t sectorsPerClusterShift = 0;
    uint32_t fatCount = 0;
    uint32_t driveSelect = 0;
    uint32_t percentInUse = 0;
    int64_t bytesPerSector = 0;
    int64_t clusterBytes = 0;
};

// Nothing without the signature or with shifts outside 512 B..4 KiB sectors and
// clusters up to 32 MiB.
std::optional<Boot> parse(ByteView sector);

void addMetadata(const Boot &boot, const VolumeReader &read, ExtentList &out);

} // namespace oblivo::fs::exfat
