#include "workflow/worker_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace oblivo {

bool applyWorkerPriority(WorkerPriority priority)
{
    const pid_t tid = pid_t(::syscall(SYS_gettid));
    sched_param param{};
    bool ok = ::sched_setscheduler(0, priority == PriorityIdle ? SCHED_IDLE : SCHED_OTHER, &param) == 0;
    // setpriority on a thread id changes that thread only.
    ok = ::setpriority(PRIO_PROCESS, id_t(tid), niceValueFor(priority)) == 0 && ok;
    return ok;
}

} // namespace oblivo
