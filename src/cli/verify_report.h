#pragma once
// The report of "oblivo-cli verify --report FILE.json": JSON there, PDF beside it.
#include "report/wipe_report.h"
#include "verify/expected_pattern.h"
#include "verify/verifier.h"

#include <QString>

namespace oblivo::cli {

// Writes nothing when path is empty. Returns an exit code: 0, or 1 when a file could
// not be written (said on stderr).
int writeVerifyReport(const QString &path, WipeReport report, const VerifyTarget &target, const QString &letter,
                      const VerifyResult &result);

} // namespace oblivo::cli
