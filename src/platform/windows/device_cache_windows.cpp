#include "platform/device_cache.h"

#include <cerrno>

namespace oblivo {

// Windows file systems run in the kernel; the file's own flush is the right one there.
bool writesThroughDeviceCache(const QString &)
{
    return false;
}

int flushDeviceCache(const QString &)
{
    return -ENOSYS;
}

} // namespace oblivo
