/*
 * Runs the shared verifier over the device and mount point, then converts its result into the
 * report's verification record.
 */
#include "workflow/free_space_verification.h"

#include "verify/verifier.h"
#include "verify/verify_figures.h"

namespace oblivo {

ReportVerification verifyFreeSpace(const QString &device, const QString &mountPoint, uint8_t expected,
                                   const VerificationProgress &progress, const std::atomic_bool *stop)
{
    return reportVerification(Verifier().run({device, mountPoint}, expected, progress, stop));
}

} // namespace oblivo
