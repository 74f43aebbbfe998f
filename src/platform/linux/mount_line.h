#pragma once
// One line of /proc/self/mountinfo: what it takes to mount a volume again as it was.
#include <cstdint>
#include <string>

namespace oblivo {

struct MountLine {
    std::string source, type, superOptions; // superOptions without rw/ro
    unsigned long flags = 0;                // MS_* of the mount's own options
};

// How many mounts the device has; the one at mountPoint is returned in found (its type
// stays empty when there is none).
int mountLinesOf(uint64_t device, const std::string &mountPoint, MountLine &found);

} // namespace oblivo
