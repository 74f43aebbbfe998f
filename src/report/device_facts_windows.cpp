#include "report/device_facts.h"

namespace oblivo {

// Not read on Windows yet (IOCTL_STORAGE_QUERY_PROPERTY would give them): reports say
// the disk facts and the device's byte counts are unknown.
ReportDisk diskFactsOf(const QString &device)
{
    ReportDisk disk;
    disk.device = device;
    return disk;
}

std::optional<int64_t> deviceBytesWritten(const QString &)
{
    return std::nullopt;
}

} // namespace oblivo
