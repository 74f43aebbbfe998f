/*
 * Returns an empty callback unless the file system writes through the device cache and a device
 * path is given; otherwise it returns a closure that flushes that device.
 */
#include "platform/device_cache.h"

namespace oblivo {

std::function<int()> deviceCacheFlush(const QString &fsType, const QString &device)
{
    if (!writesThroughDeviceCache(fsType) || device.isEmpty())
        return {};
    return [device] { return flushDeviceCache(device); };
}

} // namespace oblivo
