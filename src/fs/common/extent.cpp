/*
 * Collects byte ranges of a volume and reads 32-bit table entries from it. ExtentList clips each
 * range to the volume, grows its last range when a new one continues it, and caps how many it
 * holds; normalizeExtents sorts and merges the ranges. TableCache reads a table through a
 * VolumeReader in blocks: a small table is kept whole, a larger one through a single 512-byte
 * buffer.
 */
#include "fs/common/extent.h"
#include "fs/common/byte_view.h"
#include "fs/common/checked.h"

#include <algorithm>

namespace oblivo::fs {

void ExtentList::add(int64_t offset, int64_t length)
{
    // Empty ranges, negative offsets and offsets past the end are dropped; a range that runs past
    // the end is cut there.
    if (length <= 0 || offset < 0 || offset >= m_size)
        return;
    length = std::min(length, m_size - offset);
    // A chain of neighbouring clusters grows one extent instead of adding one per cluster.
    if (!m_extents.empty() && offset == m_extents.back().offset + m_extents.back().length) {
        m_extents.back().length += length;
        return;
    }
    if (m_extents.size() >= kMaxExtents) {
        // Past this many pieces the list keeps one span over all of them: clearing more
        // of a volume about to be formatted is harmless, and memory stays bounded.
        m_extents = normalizeExtents(std::move(m_extents), m_size);
        // The normalized list is replaced by one extent from the lowest start to the highest end:
        // pieces [0,4 KiB) and [1 MiB,1 MiB+512) plus a new [8 MiB,8 MiB+4 KiB) become [0,8 MiB+4
        // KiB).
        const int64_t first = std::min(m_extents.front().offset, offset);
        const int64_t end = std::max(m_extents.back().offset + m_extents.back().length, offset + length);
        m_extents.assign(1, {first, end - first});
        return;
    }
    m_extents.push_back({offset, length});
}

void ExtentList::addScaled(int64_t base, int64_t first, int64_t count, int64_t unit)
{
    // offset = first*unit + base; base 1048576, first 10, count 4, unit 4096 give offset 1089536
    // and length 16384. An overflowing offset is skipped, and an overflowing length clears to the
    // volume's end.
    const auto offset = checkedMulAdd(first, unit, base);
    if (!offset || *offset >= m_size)
        return;
    const auto length = checkedMul(count, unit);
    add(*offset, length ? *length : m_size - *offset);
}

std::vector<Extent> normalizeExtents(std::vector<Extent> extents, int64_t volumeSize)
{
    std::vector<Extent> clipped;
    for (Extent e : extents) {
        if (e.length <= 0 || e.offset >= volumeSize || e.offset < 0)
            continue;
        e.length = std::min(e.length, volumeSize - e.offset);
        clipped.push_back(e);
    }
    std::sort(clipped.begin(), clipped.end(), [](const Extent &a, const Extent &b) { return a.offset < b.offset; });
    std::vector<Extent> merged;
    for (const Extent &e : clipped) {
        // Touching ranges merge too: {0,10}, {10,5} and {30,5} become {0,15} and {30,5}.
        if (!merged.empty() && e.offset <= merged.back().offset + merged.back().length) {
            Extent &m = merged.back();
            m.length = std::max(m.offset + m.length, e.offset + e.length) - m.offset;
        } else {
            merged.push_back(e);
        }
    }
    return merged;
}

TableCache::TableCache(const VolumeReader &read, int64_t volumeSize, int64_t tableOffset, int64_t tableBytes)
    : m_read(read), m_tableOffset(tableOffset)
{
    // Only the part of the table inside the volume can be read.
    m_tableBytes = tableOffset < 0 || tableOffset >= volumeSize ? 0 : std::min(tableBytes, volumeSize - tableOffset);
    // A table within kKeptBytes is buffered whole in 4096-byte blocks, each with a loaded flag; a
    // larger one shares one 512-byte buffer, whose block number is m_lastBlock.
    m_keep = m_tableBytes <= kKeptBytes;
    m_blockSize = m_keep ? 4096 : 512;
    if (m_keep) {
        m_bytes.assign(size_t(m_tableBytes), 0);
        m_loaded.assign(size_t((m_tableBytes + m_blockSize - 1) / m_blockSize), false);
    } else {
        m_bytes.assign(size_t(m_blockSize), 0);
    }
}

bool TableCache::load(int64_t block)
{
    const int64_t start = block * m_blockSize;
    // The table's last block may be shorter than m_blockSize, and m_bytesRead counts each attempt
    // even when the read fails.
    const int64_t length = std::min(m_blockSize, m_tableBytes - start);
    if (m_keep) {
        if (m_loaded[size_t(block)])
            return true;
        m_bytesRead += length;
        if (!m_read(m_tableOffset + start, m_bytes.data() + start, length))
            return false;
        m_loaded[size_t(block)] = true;
        return true;
    }
    if (block == m_lastBlock)
        return true;
    // Forgetting the block before reading means a failed read never leaves a partly filled buffer
    // marked valid.
    m_lastBlock = -1;
    m_bytesRead += length;
    if (!m_read(m_tableOffset + start, m_bytes.data(), length))
        return false;
    m_lastBlock = block;
    return true;
}

bool TableCache::u32At(int64_t index, uint32_t *value)
{
    // A table shorter than 4 bytes has no readable entry.
    if (index < 0 || index > m_tableBytes - 4)
        return false;
    const int64_t block = index / m_blockSize;
    // With 512-byte blocks, an entry at 510 spans blocks 0 and 1, so it is gathered byte by byte,
    // loading each block as needed.
    if ((index + 3) / m_blockSize == block) {
        if (!load(block))
            return false;
        const int64_t at = m_keep ? index : index - block * m_blockSize;
        *value = ByteView(m_bytes.data(), m_bytes.size()).u32(size_t(at));
        return true;
    }
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) { // an entry that straddles two blocks
        const int64_t at = index + i, block = at / m_blockSize;
        if (!load(block))
            return false;
        bytes[i] = m_keep ? m_bytes[size_t(at)] : m_bytes[size_t(at - block * m_blockSize)];
    }
    *value = ByteView(bytes, 4).u32(0);
    return true;
}

} // namespace oblivo::fs
