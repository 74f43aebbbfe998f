#pragma once
// Byte ranges of a volume and the reader the metadata walks go through.
#include <cstdint>
#include <functional>
#include <vector>

namespace oblivo::fs {

struct Extent {
    int64_t offset = 0;
    int64_t length = 0;
    bool operator==(const Extent &) const = default;
};

// Reads length bytes at offset; false when it cannot.
using VolumeReader = std::function<bool(int64_t offset, void *buffer, int64_t length)>;

// Collects extents of a volume of a given size: each is clipped to the volume, empty and
// outside ones are dropped, and offsets that overflowed never arrive.
class ExtentList {
public:
    static constexpr size_t kMaxExtents = 65536;

    explicit ExtentList(int64_t volumeSize) : m_size(volumeSize) {}
    void add(int64_t offset, int64_t length);
    // offset = first * unit + base, length = count * unit; dropped when it overflows.
    void addScaled(int64_t base, int64_t first, int64_t count, int64_t unit);
    const std::vector<Extent> &extents() const { return m_extents; }
    int64_t volumeSize() const { return m_size; }

private:
    int64_t m_size;
    std::vector<Extent> m_extents;
};

// Sorts, merges overlapping or touching extents and clips them to [0, volumeSize).
std::vector<Extent> normalizeExtents(std::vector<Extent> extents, int64_t volumeSize);

// Reads the entries of a table of the volume (a FAT) through a reader. A table of up to
// 1 MiB is kept once read, block by block, so a walk reads each block at most once; a
// larger one keeps only its last 512-byte block, so memory stays bounded either way.
class TableCache {
public:
    static constexpr int64_t kKeptBytes = int64_t(1) << 20;

    TableCache(const VolumeReader &read, int64_t volumeSize, int64_t tableOffset, int64_t tableBytes);
    // The 32-bit little-endian entry at byte index of the table, or false when it lies
    // outside the table or the volume, or cannot be read.
    bool u32At(int64_t index, uint32_t *value);
    int64_t bytesRead() const { return m_bytesRead; }

private:
    bool load(int64_t block);

    const VolumeReader &m_read;
    int64_t m_tableOffset, m_tableBytes, m_blockSize;
    bool m_keep;
    std::vector<uint8_t> m_bytes;
    std::vector<bool> m_loaded;
    int64_t m_lastBlock = -1;
    int64_t m_bytesRead = 0;
};

} // namespace oblivo::fs
