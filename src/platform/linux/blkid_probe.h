#pragma once
// Identity of a block device as its superblock states it (libblkid). Needs read
// access to the device; fails quietly otherwise.
#include <string>

namespace oblivo::linux_platform {

struct BlockProbe {
    bool ok = false;
    std::string type;  // blkid's name: ntfs, exfat, vfat, ext4, ...
    std::string label;
    std::string uuid;
    std::string version; // FAT12, FAT16, FAT32 for vfat
};

BlockProbe probeBlockDevice(const std::string &path);

} // namespace oblivo::linux_platform
