#pragma once
// The fill worker's thread priority, chosen in the settings by item index.

namespace oblivo {

// Windows thread priority values.
enum WorkerPriority : int {
    PriorityIdle = -15,
    PriorityLowest = -2,
    PriorityBelowNormal = -1,
    PriorityNormal = 0,
    PriorityAboveNormal = 1,
    PriorityHighest = 2,
};

// Item of the ThreadPriority list to the worker's priority. Item 1 ("Lowest") runs the
// worker below normal and item 2 ("Lower") at the lowest priority; no item (or an
// unknown one) leaves the priority given at creation, below normal.
WorkerPriority workerPriorityFor(int itemIndex);

// Linux has no thread priorities under the normal scheduler: idle maps to SCHED_IDLE,
// the others to a per-thread nice value.
int niceValueFor(WorkerPriority priority);

// Applies priority to the calling thread; false when the system refused it (raising the
// priority needs root).
bool applyWorkerPriority(WorkerPriority priority);

} // namespace oblivo
