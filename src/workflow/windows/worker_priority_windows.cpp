#include "workflow/worker_priority.h"

#include <windows.h>

namespace oblivo {

// The priority values are the system's own THREAD_PRIORITY_* numbers.
bool applyWorkerPriority(WorkerPriority priority)
{
    return SetThreadPriority(GetCurrentThread(), int(priority)) != 0;
}

} // namespace oblivo
