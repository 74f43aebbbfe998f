/*
 * Turns a verifier's result into the report's verification record. The status enum becomes a
 * lowercase word, and the expected pattern becomes text through byteText. The counts are copied
 * field by field, while coverage and the pass verdict come from the result's own methods at the
 * moment of the call.
 */
#pragma once
// The verification's figures as a report records them.
#include "report/wipe_report.h"
#include "verify/expected_pattern.h"
#include "verify/verifier.h"

namespace oblivo {

inline ReportVerification reportVerification(const VerifyResult &r)
{
    ReportVerification v;
    // Done and Stopped each have their own word; every other status is reported as failed.
    switch (r.status) {
    case VerifyResult::Status::Done: v.status = QStringLiteral("done"); break;
    case VerifyResult::Status::Stopped: v.status = QStringLiteral("stopped"); break;
    default: v.status = QStringLiteral("failed"); break;
    }
    v.error = r.error;
    v.expected = byteText(r.expected);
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
    for (const ClusterRange &m : r.mismatches)
        v.mismatches.append({m.first, m.count});
    v.bytesRead = r.bytesRead;
    v.seconds = r.seconds;
    v.passed = r.passed();
    return v;
}

} // namespace oblivo
