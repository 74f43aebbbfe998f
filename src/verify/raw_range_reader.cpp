/*
 * Reads sorted byte ranges of a device in windows of up to kWindow bytes. A producer thread groups
 * nearby ranges into one aligned window, reads it with pread into a reused buffer and queues it,
 * while the calling thread takes windows in order and calls the consumer for each range inside.
 * One mutex and one condition variable guard the queue, the spare buffers and the two flags, and
 * at most kAhead windows wait in the queue. open() must succeed before read(), which uses the
 * descriptor and alignment it sets.
 */
#include "verify/raw_range_reader.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace oblivo {

namespace {

// Deleter for posix_memalign memory, which must be released with free rather than delete.
struct AlignedFree {
    void operator()(uint8_t *p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, AlignedFree>;

// One read request: the span read from the device and the ranges inside it.
struct Window {
    int64_t begin = 0;    // aligned
    int64_t end = 0;      // aligned, exclusive
    size_t firstRange = 0, lastRange = 0; // [first, last) of the caller's list, cut to the span
    std::vector<ByteRange> parts;
    Buffer data;
    int error = 0;
};

// 2 MiB, used both as the buffer alignment and as the slack added to each buffer beyond kWindow.
constexpr size_t kHugePage = 2 << 20;

// Rounds to a multiple of a for non-negative v: with a = 4096, 5000 goes down to 4096 and up to
// 8192.
int64_t alignDown(int64_t v, int64_t a) { return v / a * a; }
int64_t alignUp(int64_t v, int64_t a) { return (v + a - 1) / a * a; }

} // namespace

std::string RawRangeReader::open(const std::string &device)
{
    // O_DIRECT bypasses the page cache so the bytes come from the device; if that open fails a
    // buffered open is tried, and m_direct records which one succeeded.
    m_fd = ::open(device.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    m_direct = m_fd >= 0;
    if (m_fd < 0)
        m_fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return device + ": " + std::strerror(errno);
    struct stat st {};
    ::fstat(m_fd, &st);
    // For a block device, size and logical sector size come from ioctls, with the alignment at
    // least 512; an image file takes its size from stat and keeps the 4096 alignment.
    if (S_ISBLK(st.st_mode)) {
        uint64_t bytes = 0;
        if (::ioctl(m_fd, BLKGETSIZE64, &bytes) == 0)
            m_size = int64_t(bytes);
        int sector = 0;
        if (::ioctl(m_fd, BLKSSZGET, &sector) == 0 && sector > 0)
            m_alignment = std::max(sector, 512);
    } else {
        m_size = st.st_size;
    }
    return {};
}

RawRangeReader::~RawRangeReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RawRangeReader::read(const std::vector<ByteRange> &ranges, const Consumer &consumer, const std::atomic_bool *stop)
{
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Window>> ready;
    // Buffers are made once and reused: fresh pages cost a fault each, which on some
    // machines takes longer than reading them.
    std::vector<Buffer> spare;
    bool producerDone = false;
    bool abandon = false;
    constexpr size_t kAhead = 3;
    const int64_t align = m_alignment;
    const int64_t windowCap = kWindow + int64_t(kHugePage); // room for aligning both ends
    // Five buffers cover three queued windows, one being filled and one being consumed, so the
    // producer never waits for a buffer while the queue has room.
    for (size_t b = 0; b < kAhead + 2; ++b) {
        void *mem = nullptr;
        if (::posix_memalign(&mem, kHugePage, size_t(windowCap)) != 0)
            break;
        ::madvise(mem, size_t(windowCap), MADV_HUGEPAGE);
        std::memset(mem, 0, size_t(windowCap));
        spare.emplace_back(static_cast<uint8_t *>(mem));
    }
    // With no buffer at all nothing is read and false is returned, the same as for a stop.
    if (spare.empty())
        return false;

    std::thread producer([&] {
        size_t i = 0;
        // cursor marks where the unread rest of ranges[i] begins, so a range longer than one
        // window is read across several windows.
        int64_t cursor = ranges.empty() ? 0 : ranges[0].offset; // start of what is left of ranges[i]
        while (i < ranges.size()) {
            auto w = std::make_unique<Window>();
            const int64_t start = std::max(cursor, ranges[i].offset);
            w->begin = alignDown(start, align);
            int64_t spanEnd = start;
            // Take ranges (or the head of one) while they fit one window and lie close.
            while (i < ranges.size()) {
                const int64_t rs = std::max(cursor, ranges[i].offset);
                const int64_t re = ranges[i].offset + ranges[i].length;
                // A gap wider than kMaxGap ends the window: a range 512 KiB after the previous one
                // joins it and the gap is read too, while one 2 MiB after it starts a new window.
                if (!w->parts.empty() && rs - spanEnd > kMaxGap)
                    break;
                // room is measured from the aligned begin, so the leading alignment counts against
                // kWindow; a range that does not fit is cut, and its tail, held in cursor, opens
                // the next window.
                const int64_t room = w->begin + kWindow - rs;
                if (room <= 0)
                    break;
                const int64_t take = std::min(re - rs, room);
                w->parts.push_back({rs, take});
                spanEnd = rs + take;
                if (rs + take < re) {
                    cursor = rs + take;
                    break;
                }
                ++i;
                if (i < ranges.size())
                    cursor = ranges[i].offset;
            }
            // Rounding up reads the tail of the last block as well; those bytes are never handed
            // to the consumer.
            w->end = alignUp(spanEnd, align);
            {
                std::unique_lock lock(mutex);
                // Waits for a free buffer; abandon also wakes it once the consumer has quit, so
                // the thread can end and be joined.
                changed.wait(lock, [&] { return !spare.empty() || abandon; });
                if (abandon)
                    return;
                w->data = std::move(spare.back());
                spare.pop_back();
            }
            int64_t done = 0;
            const int64_t total = w->end - w->begin;
            while (done < total) {
                const ssize_t n = ::pread(m_fd, w->data.get() + done, size_t(total - done), w->begin + done);
                // Interrupted reads are retried, and a short read continues from where it stopped.
                if (n < 0 && errno == EINTR)
                    continue;
                if (n == 0 && w->begin + done >= spanEnd)
                    break; // an image file that ends inside the last aligned block
                // Zero bytes before spanEnd, or any other failure, marks the whole window with
                // errno (EIO for end of file), so every part in it is reported unreadable.
                if (n <= 0) {
                    w->error = n < 0 ? errno : EIO;
                    break;
                }
                done += n;
            }
            std::unique_lock lock(mutex);
            // Holds the producer back once kAhead windows are queued.
            changed.wait(lock, [&] { return ready.size() < kAhead || abandon; });
            if (abandon)
                return;
            ready.push_back(std::move(w));
            changed.notify_all();
            // After a stop the producer quits, but only once the window it has just read is
            // queued.
            if (stopped())
                break;
        }
        std::lock_guard lock(mutex);
        producerDone = true;
        changed.notify_all();
    });

    bool completed = true;
    for (;;) {
        std::unique_ptr<Window> w;
        {
            std::unique_lock lock(mutex);
            // Wakes when a window is ready or the producer has finished; an empty queue at that
            // point means every window has been handed over.
            changed.wait(lock, [&] { return !ready.empty() || producerDone; });
            if (ready.empty())
                break;
            w = std::move(ready.front());
            ready.pop_front();
            changed.notify_all();
        }
        // On a stop the taken window is dropped without calling the consumer, and the read is
        // reported incomplete.
        if (stopped()) {
            completed = false;
            break;
        }
        for (const ByteRange &part : w->parts)
            consumer(part, w->error ? nullptr : w->data.get() + (part.offset - w->begin), w->error);
        std::lock_guard lock(mutex);
        // The buffer returns to spare only after the consumer has returned, so the data pointer is
        // valid only during the callback.
        spare.push_back(std::move(w->data));
        changed.notify_all();
    }
    {
        std::lock_guard lock(mutex);
        // Releases a producer blocked on a buffer or on queue space; the join must happen before
        // the locals it captures by reference go away.
        abandon = true;
        changed.notify_all();
    }
    producer.join();
    // A stop raised after the last window was consumed still makes the result false.
    return completed && !stopped();
}

} // namespace oblivo
