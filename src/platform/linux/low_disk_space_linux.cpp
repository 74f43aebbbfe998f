#include "platform/low_disk_space.h"

namespace oblivo {

// Desktop disk-space notices on Linux watch the file systems themselves and have no
// per-user switch; the fill leaves the user's settings and time alone.
QString suppressLowDiskSpaceWarnings()
{
    return {};
}

QString restoreLowDiskSpaceWarnings(int)
{
    return {};
}

} // namespace oblivo
