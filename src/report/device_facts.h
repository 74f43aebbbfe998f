#pragma once
// What the report says about the disk under a volume, from the system's device tables.
#include "report/wipe_report.h"

#include <QString>
#include <optional>

namespace oblivo {

// The whole disk that holds the block device (a partition's parent, or itself).
ReportDisk diskFactsOf(const QString &device);

// Bytes the block device has received since it appeared (its write counter), for the
// bytes a pass really sent to the device; empty when the system does not say.
std::optional<int64_t> deviceBytesWritten(const QString &device);

} // namespace oblivo
