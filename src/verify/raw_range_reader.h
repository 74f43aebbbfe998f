#pragma once
// Reads byte ranges of a block device with large aligned direct reads, one thread ahead
// of the caller, and hands every range's bytes to a callback in order. Standard C++ and
// the OS API only.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace oblivo {

struct ByteRange {
    int64_t offset = 0;
    int64_t length = 0;
};

class RawRangeReader {
public:
    // Ranges closer than this are read in one request, the gap read and ignored: one
    // long sequential read is cheaper than two short ones.
    static constexpr int64_t kMaxGap = 1 << 20;
    static constexpr int64_t kWindow = 8 << 20;

    // data holds range.length bytes; nullptr when the range could not be read (error set).
    using Consumer = std::function<void(const ByteRange &range, const uint8_t *data, int error)>;

    // Empty on success, else why the device could not be opened.
    std::string open(const std::string &device);
    ~RawRangeReader();

    // Reads ranges (sorted, not overlapping) and passes them to consumer, on the calling
    // thread; ends early when stop becomes true. Returns false when stopped.
    bool read(const std::vector<ByteRange> &ranges, const Consumer &consumer, const std::atomic_bool *stop);

    bool direct() const { return m_direct; }
    int64_t deviceSize() const { return m_size; }

private:
    int m_fd = -1;
    bool m_direct = false;
    int64_t m_size = 0;
    int m_alignment = 4096;
};

} // namespace oblivo
