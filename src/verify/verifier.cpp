/*
 * Runs one verification. It checks that the volume is still at the confirmed mount point, holds it
 * still through ConsistentVolume and maps its unallocated ranges. It then streams those ranges
 * through RawRangeReader into Comparer, which checks the bytes against the expected value and
 * records the differing clusters in the VerifyResult it shares by reference. After a successful
 * hold the volume is restored before every return, and a restore failure turns the result into a
 * failure.
 */
#include "verify/verifier.h"

#include "verify/consistent_volume.h"
#include "verify/raw_range_reader.h"
#include "verify/unallocated_map.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <vector>

namespace oblivo {

namespace {

// Compares the bytes of unallocated ranges with one value and gathers the clusters that
// differ as ranges; memory stays the same whatever the volume's size.
class Comparer {
public:
    // m_reference is one slice filled with the expected byte, so every comparison is a memcmp
    // against it.
    Comparer(VerifyResult &result, uint8_t expected) : m_result(result), m_reference(kSlice, expected) {}

    void check(const ByteRange &range, const uint8_t *data)
    {
        // Whole slices are compared first; only a slice that differs is walked cluster by cluster.
        for (int64_t pos = 0; pos < range.length; pos += kSlice) {
            const int64_t n = std::min<int64_t>(kSlice, range.length - pos);
            if (std::memcmp(data + pos, m_reference.data(), size_t(n)) == 0)
                continue;
            // Find the clusters that differ inside this slice.
            const int64_t cs = m_result.clusterSize;
            int64_t at = range.offset + pos;
            const int64_t end = at + n;
            while (at < end) {
                // Cluster numbers count from the start of the volume because range offsets do:
                // with cs 4096, bytes 12288 to 16383 are cluster 3. stop also ends at the slice
                // end, so a cluster split across slices is compared in pieces.
                const int64_t cluster = at / cs;
                const int64_t stop = std::min(end, (cluster + 1) * cs);
                if (std::memcmp(data + (at - range.offset), m_reference.data(), size_t(stop - at)) != 0)
                    mark(cluster);
                at = stop;
            }
        }
    }

    void finish()
    {
        if (m_open.count)
            keep(m_open);
        m_open = {};
    }

private:
    static constexpr int64_t kSlice = 64 << 10;

    // Clusters arrive in non-decreasing order because the ranges are sorted and read in order, and
    // mark relies on this to extend or close the open run.
    void mark(int64_t cluster)
    {
        if (m_open.count && cluster <= m_open.last())
            return; // a cluster split between two ranges counts once
        ++m_result.mismatchingClusters;
        // Marks of 7, 8 and 9 followed by 20 keep the run 7 with count 3 and open a new run at 20.
        if (m_open.count && cluster == m_open.last() + 1) {
            ++m_open.count;
            return;
        }
        if (m_open.count)
            keep(m_open);
        m_open = {cluster, 1};
    }

    void keep(const ClusterRange &range)
    {
        // Every run is counted, but only the first kMismatchRangesKept are stored.
        ++m_result.mismatchRangeCount;
        if (m_result.mismatches.size() < VerifyResult::kMismatchRangesKept)
            m_result.mismatches.append(range);
    }

    VerifyResult &m_result;
    std::vector<uint8_t> m_reference;
    ClusterRange m_open;
};

} // namespace

double VerifyResult::coverage() const
{
    // With no unallocated clusters, a finished check reports 100 and any other status reports 0,
    // so there is no division by zero.
    if (unallocatedClusters <= 0)
        return status == Status::Done ? 100.0 : 0.0;
    return 100.0 * double(clustersMatching) / double(unallocatedClusters);
}

bool VerifyResult::passed() const
{
    // Also requires every unallocated cluster to have been read, which an early stop does not
    // satisfy.
    return status == Status::Done && mismatchingClusters == 0 && unreadableClusters == 0
        && clustersRead == unallocatedClusters;
}

QString VerifyResult::rangeText(const ClusterRange &range)
{
    if (range.count <= 1)
        return QString::number(range.first);
    return QStringLiteral("%1-%2").arg(range.first).arg(range.last());
}

VerifyResult Verifier::run(const VerifyTarget &target, uint8_t expected, const Progress &progress,
                           const std::atomic_bool *stop)
{
    VerifyResult result;
    result.expected = expected;
    QElapsedTimer timer;
    timer.start();
    const auto fail = [&](const QString &why) {
        result.status = VerifyResult::Status::Failed;
        result.error = why;
        result.seconds = double(timer.nsecsElapsed()) / 1e9;
        return result;
    };

    if (!target.mountPoint.isEmpty()) {
        // Only the volume that was confirmed: it must still be mounted where it was.
        bool found = false;
        QFile f(QStringLiteral("/proc/self/mountinfo"));
        if (f.open(QIODevice::ReadOnly))
            for (const auto &m : ConsistentVolume::mountsOf(target.device, QString::fromUtf8(f.readAll())))
                found = found || m.mountPoint == target.mountPoint;
        if (!found)
            return fail(QStringLiteral("%1 is no longer mounted at %2; nothing was read.")
                            .arg(target.device, target.mountPoint));
    }

    ConsistentVolume volume;
    // Nothing is restored here, because a failed hold has already put back what it changed.
    if (const QString error = volume.hold(target.device); !error.isEmpty())
        return fail(error);
    result.volumeHandling = volume.action();

    const std::string device = QFile::encodeName(target.device).toStdString();
    QElapsedTimer phase;
    phase.start();
    const UnallocatedMap map = mapUnallocated(device, stop);
    result.walkSeconds = double(phase.nsecsElapsed()) / 1e9;
    result.fileSystem = QString::fromStdString(map.fileSystem);
    result.clusterSize = map.clusterSize;
    result.volumeBytes = map.volumeBytes;
    // On a walk error the volume is put back first, and any restore error is appended to the
    // walk's message.
    if (!map.error.empty()) {
        const QString restoreError = volume.restore();
        return fail(QString::fromStdString(map.error) + (restoreError.isEmpty() ? QString() : QStringLiteral("; ") + restoreError));
    }
    // clusterSize is positive here, since mapUnallocated sets error otherwise.
    result.unallocatedClusters = map.unallocatedBytes / map.clusterSize;

    RawRangeReader reader;
    if (const std::string error = reader.open(device); !error.empty()) {
        volume.restore();
        return fail(QString::fromStdString(error));
    }

    phase.restart();
    Comparer comparer(result, expected);
    int64_t done = 0, unreadableBytes = 0, lastReport = 0;
    constexpr int64_t kReportEvery = 16 << 20;
    // Progress is reported at 0, then about every 16 MiB, and once more at the end with the final
    // count.
    if (progress)
        progress(0, map.unallocatedBytes);
    const bool complete = reader.read(
        map.ranges,
        [&](const ByteRange &range, const uint8_t *data, int) {
            if (data) {
                comparer.check(range, data);
                result.bytesRead += range.length;
            } else {
                // Unreadable ranges count toward progress but not toward bytesRead.
                unreadableBytes += range.length;
            }
            done += range.length;
            if (progress && done - lastReport >= kReportEvery) {
                lastReport = done;
                progress(done, map.unallocatedBytes);
            }
        },
        stop);
    // Closes the last run of differing clusters, which mark always leaves open.
    comparer.finish();
    result.readSeconds = double(phase.nsecsElapsed()) / 1e9;
    if (progress)
        progress(done, map.unallocatedBytes);

    result.clustersRead = result.bytesRead / map.clusterSize;
    // clustersRead rounds down while unreadable clusters round up: 6000 unreadable bytes with
    // 4096-byte clusters count as 2.
    result.unreadableClusters = (unreadableBytes + map.clusterSize - 1) / map.clusterSize;
    // Clamped at 0 because mismatches count every cluster touched while clustersRead counts only
    // whole ones: 6144 bytes spanning two differing clusters give 1 read and 2 mismatching.
    result.clustersMatching = std::max<int64_t>(0, result.clustersRead - result.mismatchingClusters);
    const QString restoreError = volume.restore();
    result.seconds = double(timer.nsecsElapsed()) / 1e9;
    // A restore failure overrides the result of the read, even a complete one.
    if (!restoreError.isEmpty()) {
        result.status = VerifyResult::Status::Failed;
        result.error = restoreError;
        return result;
    }
    // Stopped whenever reader.read returned false, which also happens when no read buffer could be
    // allocated.
    result.status = complete ? VerifyResult::Status::Done : VerifyResult::Status::Stopped;
    return result;
}

} // namespace oblivo
