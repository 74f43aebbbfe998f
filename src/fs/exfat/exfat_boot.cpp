/*
 * Reads the exFAT main boot sector into a Boot and lists the bytes a quick format must clear.
 * parse checks the signature and the two size shifts before it derives any byte size. addMetadata
 * then adds everything before the cluster heap and walks the root directory's cluster chain
 * through a TableCache over the first FAT, adding each visited cluster to the ExtentList.
 */
#include "fs/exfat/exfat_boot.h"
#include "fs/common/chain.h"
#include "fs/common/checked.h"

#include <algorithm>

namespace oblivo::fs::exfat {

namespace {
// A directory holds at most 256 MiB of entries.
constexpr int64_t kMaxDirectoryBytes = int64_t(256) << 20;
}

bool hasSignature(ByteView s) { return s.matches(3, "EXFAT   "); }

std::optional<Boot> parse(ByteView s)
{
    if (s.size() < 512 || !hasSignature(s))
        return std::nullopt;
    Boot b;
    b.partitionOffset = s.u64(64);
    b.volumeLength = s.u64(72);
    b.fatOffset = s.u32(80);
    b.fatLength = s.u32(84);
    b.clusterHeapOffset = s.u32(88);
    b.clusterCount = s.u32(92);
    b.rootCluster = s.u32(96);
    b.serial = s.u32(100);
    b.revision = s.u16(104);
    b.volumeFlags = s.u16(106);
    b.bytesPerSectorShift = s.u8(108);
    b.sectorsPerClusterShift = s.u8(109);
    b.fatCount = s.u8(110);
    b.driveSelect = s.u8(111);
    b.percentInUse = s.u8(112);
    // A sector shift of 9..12 gives 512 B..4 KiB sectors, and a combined shift of at most 25 caps
    // clusters at 32 MiB: 12 + 13 = 25 is accepted, 12 + 14 is not.
    if (b.bytesPerSectorShift < 9 || b.bytesPerSectorShift > 12
        || b.bytesPerSectorShift + b.sectorsPerClusterShift > 25)
        return std::nullopt;
    b.bytesPerSector = int64_t(1) << b.bytesPerSectorShift;
    b.clusterBytes = b.bytesPerSector << b.sectorsPerClusterShift;
    return b;
}

void addMetadata(const Boot &b, const VolumeReader &read, ExtentList &out)
{
    const int64_t size = out.volumeSize();
    // Boot regions and the FATs: everything before the cluster heap (at most 2^44 bytes).
    const int64_t heap = int64_t(b.clusterHeapOffset) * b.bytesPerSector;
    out.add(0, heap);
    // With the heap at or past the volume's end there is no room for root clusters, and (size -
    // heap) below would be negative.
    if (heap >= size)
        return;
    const int64_t fatOffset = int64_t(b.fatOffset) * b.bytesPerSector;
    const uint64_t clustersInVolume = uint64_t((size - heap) / b.clusterBytes);
    // Cluster numbers start at 2, so entries run up to limit - 1. limit * 4 bytes is the part of
    // the FAT the walk may read, bounded by both the stated cluster count and what fits in the
    // volume.
    const uint64_t limit = std::min<uint64_t>(b.clusterCount, clustersInVolume) + 2;
    // This is the number of steps a 256 MiB directory allows; for example, 32 KiB clusters give
    // 8192 + 1 = 8193.
    const uint64_t maxSteps = uint64_t(kMaxDirectoryBytes / b.clusterBytes) + 1;
    TableCache fatTable(read, size, fatOffset, int64_t(limit) * 4);
    // Each step reads cluster c's entry at byte 4c of the FAT. Each visited cluster c is added at
    // heap + (c - 2) * clusterBytes, and addScaled drops it when that overflows.
    walkChain(b.rootCluster, limit, maxSteps,
              [&](uint32_t c, uint32_t *n) { return fatTable.u32At(int64_t(c) * 4, n); },
              [&](uint32_t c) { out.addScaled(heap, int64_t(c) - 2, 1, b.clusterBytes); });
}

} // namespace oblivo::fs::exfat
