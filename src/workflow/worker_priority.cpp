/*
 * Turns the settings' priority item into a WorkerPriority, and a WorkerPriority into the nice
 * value that the Linux version of applyWorkerPriority() sets on the worker thread.
 */
#include "workflow/worker_priority.h"

namespace oblivo {

WorkerPriority workerPriorityFor(int itemIndex)
{
    switch (itemIndex) {
    case 0: return PriorityIdle;
    case 1: return PriorityBelowNormal;
    case 2: return PriorityLowest;
    case 3: return PriorityNormal;
    case 4: return PriorityAboveNormal;
    case 5: return PriorityHighest;
    // -1 (no item) and any unknown index give below normal.
    default: return PriorityBelowNormal;
    }
}

int niceValueFor(WorkerPriority priority)
{
    switch (priority) {
    case PriorityIdle: return 19;
    case PriorityLowest: return 10;
    case PriorityBelowNormal: return 5;
    case PriorityNormal: return 0;
    case PriorityAboveNormal: return -5;
    case PriorityHighest: return -10;
    }
    // Reached only for a value outside the enumerators.
    return 5;
}

} // namespace oblivo
