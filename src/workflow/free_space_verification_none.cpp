#include "workflow/free_space_verification.h"

namespace oblivo {

// No allocation reader is built for this system yet.
ReportVerification verifyFreeSpace(const QString &, const QString &, uint8_t expected, const VerificationProgress &,
                                   const std::atomic_bool *)
{
    ReportVerification v;
    v.status = QStringLiteral("failed");
    v.expected = QString::asprintf("0x%02X", expected);
    v.error = QStringLiteral("verification is not available on this system");
    return v;
}

} // namespace oblivo
