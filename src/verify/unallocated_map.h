#pragma once
// Where a volume's unallocated clusters lie, as The Sleuth Kit reads the file system's own
// allocation structures (NTFS, FAT12/16/32, exFAT, ext2/3/4): byte ranges from the start
// of the volume, merged, in order.
#include "verify/raw_range_reader.h"

#include <atomic>
#include <string>
#include <vector>

namespace oblivo {

struct UnallocatedMap {
    std::string error;          // empty when the walk succeeded
    std::string fileSystem;     // as the library names it: "ntfs", "fat32", "exfat", "ext4", ...
    int64_t allocationUnit = 0; // bytes the library tracks allocation in (sector on FAT)
    int64_t clusterSize = 0;    // bytes of one cluster of the file system
    int64_t volumeBytes = 0;
    int64_t unallocatedBytes = 0;
    std::vector<ByteRange> ranges;
};

// Walks the unallocated blocks of the file system on device (or image file).
UnallocatedMap mapUnallocated(const std::string &device, const std::atomic_bool *stop = nullptr);

} // namespace oblivo
