#pragma once
// The shell's low-disk-space warnings, switched off for the current user while a fill
// runs out the free space and switched on again afterwards. Windows keeps this as a
// per-user policy value that Explorer reads a little late; Linux desktops have nothing
// of the kind that a fill should touch.
#include <QString>

namespace oblivo {

// Both return an empty text, or why the setting was not saved (never fatal to a wipe).
QString suppressLowDiskSpaceWarnings();
// pauseMs: how long the shell is given before the value goes (where there is one).
QString restoreLowDiskSpaceWarnings(int pauseMs);

} // namespace oblivo
