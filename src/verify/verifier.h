#pragma once
// Proof that the free space holds what the last pass wrote: every cluster the file system
// reports unallocated is read raw from the block device and compared with the expected
// byte. Runs on the caller's thread; progress and stop work from any thread.
#include <QList>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

namespace oblivo {

// Clusters counted from the first sector of the volume, as the cluster viewer counts them.
struct ClusterRange {
    int64_t first = 0;
    int64_t count = 0;
    int64_t last() const { return first + count - 1; }
};

struct VerifyTarget {
    QString device;     // block device (or image file) of the volume
    QString mountPoint; // where it was confirmed mounted; empty to take it as it is
};

struct VerifyResult {
    enum class Status { NotRun, Done, Stopped, Failed };
    Status status = Status::NotRun;
    QString error;           // why it failed
    QString fileSystem;      // "ntfs", "exfat", "fat32", "ext4", ...
    QString volumeHandling;  // "remounted read-only", "unmounted", "not mounted", ...
    uint8_t expected = 0;
    int64_t clusterSize = 0;
    int64_t volumeBytes = 0;
    int64_t unallocatedClusters = 0;
    int64_t clustersRead = 0;
    int64_t clustersMatching = 0;
    int64_t mismatchingClusters = 0;
    int64_t unreadableClusters = 0;
    int64_t mismatchRangeCount = 0;
    QList<ClusterRange> mismatches; // the first kMismatchRangesKept ranges
    int64_t bytesRead = 0;
    double seconds = 0;      // all of it: holding the volume, the walk, the read, the restore
    double walkSeconds = 0;  // the file system's allocation walk
    double readSeconds = 0;  // reading and comparing

    static constexpr int kMismatchRangesKept = 100;

    // Matching clusters over unallocated clusters, in percent (100 for a full volume).
    double coverage() const;
    // Every unallocated cluster read and holding the expected byte.
    bool passed() const;
    // "1234" or "1234-1240".
    static QString rangeText(const ClusterRange &range);
};

class Verifier {
public:
    using Progress = std::function<void(int64_t doneBytes, int64_t totalBytes)>;

    // Holds the volume still (remount read-only or unmount), reads and compares every
    // unallocated cluster with expected, and puts the volume back as it was.
    VerifyResult run(const VerifyTarget &target, uint8_t expected, const Progress &progress = {},
                     const std::atomic_bool *stop = nullptr);
};

} // namespace oblivo
