#pragma once
// NTFS: the boot sector, the layout it states, and the areas a quick format must clear
// (the master file table, its mirror and the log, found through the table's own map).
#include "fs/common/byte_view.h"
#include "fs/common/extent.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace oblivo::fs::ntfs {

bool hasSignature(ByteView sector); // "NTFS    " at 3

// The sectors-per-cluster byte: up to 80h the count itself; above, a negative power of
// two (F8h: 2^8 sectors) for clusters beyond 64 KiB. 0 when the byte makes no sense.
uint64_t sectorsPerCluster(uint8_t code);

// The clusters-per-record (or per index block) byte: positive, clusters; negative,
// 2^-n bytes. 0 when it makes no sense.
int64_t recordBytes(int8_t code, int64_t clusterBytes);

struct Boot {
    uint32_t bytesPerSector = 0;
    uint64_t sectorsPerCluster = 0;
    int64_t clusterBytes = 0;
    uint64_t totalSectors = 0;
    int64_t mftCluster = 0;
    int64_t mirrorCluster = 0;
    int64_t recordBytes = 0;     // 0 when the byte makes no sense
    int64_t indexBlockBytes = 0; // 0 when the byte makes no sense
    uint64_t serial = 0;
};

// Nothing without the signature or with a sector or cluster size that makes no sense.
std::optional<Boot> parse(ByteView sector);

// The extents of the unnamed $DATA attribute of one file record, as byte extents of the
// volume; empty when the record is damaged.
std::vector<Extent> dataRuns(std::vector<uint8_t> record, int64_t clusterBytes);

void addMetadata(const Boot &boot, const VolumeReader &read, ExtentList &out);

} // namespace oblivo::fs::ntfs
