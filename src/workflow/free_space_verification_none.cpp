#include "workflow/free_space_verification.h"

namespace oblivo {

// No allocation reader is built for this system yet.
ReportVerification verifyFreeSpace(const QString &, const QString &, uint8_t expected, const VerificationProgress &,
                                   const std::atomic_bool *)
{
    ReportVerification v;
    v.status = QStringLiteral("failed");
    v.expected = QStringLiteral("0x%1").arg(expected, 2, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x"));
    v.error = QStringLiteral("verification is not available on this system");
    return v;
}

} // namespace oblivo
