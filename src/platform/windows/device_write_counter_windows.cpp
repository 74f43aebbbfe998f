#include "platform/device_write_counter.h"

namespace oblivo {

// Not read on Windows yet: the report says the device's figure is unknown.
DeviceWriteCounter::DeviceWriteCounter(const std::string &) {}

int64_t DeviceWriteCounter::bytesWritten() const { return -1; }

} // namespace oblivo
