#pragma once
// Which file system a volume's first bytes describe, and its division into clusters as
// that file system states it. Plain C++: the raw-volume back ends use it.
#include "fs/common/byte_view.h"
#include "fs/common/extent.h"

#include <cstdint>
#include <optional>
#include <string>

namespace oblivo::fs {

enum class Kind { Unknown, Fat, Exfat, Ntfs, Ext4 };

// How many bytes of the volume's start the parsers look at (ext4 keeps its superblock
// at 1024).
constexpr size_t kHeadBytes = 4096;

// The file system the signature in head names; Unknown when none does.
Kind kindFromSignature(ByteView head);
// The file system a prober (libblkid) named: ntfs, exfat, vfat, ext2/3/4.
Kind kindFromProbe(const std::string &type);

struct BootGeometry {
    Kind kind = Kind::Unknown;
    int64_t bytesPerSector = 0; // as the file system counts them (ext4: its block)
    int64_t clusterBytes = 0;
    // The file system's own cluster count: FAT and exFAT count the data area, NTFS and
    // ext4 the whole volume.
    uint64_t clusters = 0;
};

// The geometry the boot sector (or superblock) in head states; nothing when the fields
// are inconsistent.
std::optional<BootGeometry> parseGeometry(ByteView head);

// Adds the metadata areas of the file system in head to out, but only when the prober
// agrees with the signature: a planted boot sector on another file system is not read.
// Returns the kind that was parsed (Unknown when none).
Kind addOldMetadata(ByteView head, const std::string &probedType, const VolumeReader &read, ExtentList &out);

} // namespace oblivo::fs
