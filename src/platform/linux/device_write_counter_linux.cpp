#include "platform/device_write_counter.h"

#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace oblivo {

// The counter is found by the node's device number, so a symbolic name (/dev/mapper/x,
// /dev/disk/by-uuid/...) counts the device it stands for.
DeviceWriteCounter::DeviceWriteCounter(const std::string &device)
{
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return;
    m_source = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ':' + std::to_string(minor(st.st_rdev)) + "/stat";
}

int64_t DeviceWriteCounter::bytesWritten() const
{
    if (m_source.empty())
        return -1;
    std::ifstream in(m_source);
    // Fields: reads, reads merged, sectors read, ms reading, writes, writes merged,
    // sectors written (always 512 bytes each), ...
    int64_t field[7] = {};
    for (int64_t &f : field)
        if (!(in >> f))
            return -1;
    return field[6] * 512;
}

} // namespace oblivo
