#pragma once
// How many bytes a block device has written, from the system's own I/O counters: the
// figure a report gives for what each pass really sent to the device. For a partition
// it is the partition's own counter, not the whole disk's. No Qt here.
#include <cstdint>
#include <string>

namespace oblivo {

class DeviceWriteCounter {
public:
    DeviceWriteCounter() = default;
    // device: the volume's block device node (/dev/sdb1, /dev/loop8, /dev/mapper/x).
    explicit DeviceWriteCounter(const std::string &device);

    bool available() const { return !m_source.empty() && bytesWritten() >= 0; }
    // Bytes written since the device appeared, or -1 when the system does not say.
    int64_t bytesWritten() const;

private:
    std::string m_source;
};

} // namespace oblivo
