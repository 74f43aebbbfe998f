#pragma once
// Runs a wipe job from a command: the PDF writer set, the job started, and the events
// served until it has ended (format, fill, read-back, report).
#include "workflow/wipe_job.h"

namespace oblivo::cli {

void runJobToEnd(WipeJob &job, const WipeRequest &request);

} // namespace oblivo::cli
