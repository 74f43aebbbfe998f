#include "workflow/free_space_verification.h"

#include "verify/expected_pattern.h"
#include "verify/verifier.h"

namespace oblivo {

ReportVerification verifyFreeSpace(const QString &device, const QString &mountPoint, uint8_t expected,
                                   const VerificationProgress &progress, const std::atomic_bool *stop)
{
    const VerifyResult r = Verifier().run({device, mountPoint}, expected, progress, stop);
    ReportVerification v;
    switch (r.status) {
    case VerifyResult::Status::Done: v.status = QStringLiteral("done"); break;
    case VerifyResult::Status::Stopped: v.status = QStringLiteral("stopped"); break;
    default: v.status = QStringLiteral("failed"); break;
    }
    v.error = r.error;
    v.expected = byteText(expected);
    v.fileSystem = r.fileSystem;
    v.volumeHandling = r.volumeHandling;
    v.clusterSize = r.clusterSize;
    v.unallocatedClusters = r.unallocatedClusters;
    v.clustersRead = r.clustersRead;
    v.clustersMatching = r.clustersMatching;
    v.mismatchingClusters = r.mismatchingClusters;
    v.unreadableClusters = r.unreadableClusters;
    v.coverage = r.coverage();
    v.mismatchRangeCount = r.mismatchRangeCount;
    for (const ClusterRange &range : r.mismatches)
        v.mismatches.append({range.first, range.count});
    v.bytesRead = r.bytesRead;
    v.seconds = r.seconds;
    v.passed = r.passed();
    return v;
}

} // namespace oblivo
