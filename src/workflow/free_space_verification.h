#pragma once
// The read-back of a wipe: every cluster the file system reports unallocated, read raw
// and compared with the byte of the last pass. Where the system has no allocation
// reader (Windows, for now) the result says so instead.
#include "report/wipe_report.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace oblivo {

using VerificationProgress = std::function<void(int64_t doneBytes, int64_t totalBytes)>;

// Runs on the calling thread; progress and stop work from any thread.
ReportVerification verifyFreeSpace(const QString &device, const QString &mountPoint, uint8_t expected,
                                   const VerificationProgress &progress, const std::atomic_bool *stop);

} // namespace oblivo
