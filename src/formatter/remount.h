#pragma once
// Puts a file system back where it was mounted, with the driver that fits its type.
#include <QString>

namespace oblivo::formatter {

// fsName is the probed type (ntfs, exfat, vfat, ext4, ...). Empty on success, else why not.
QString mountAgain(const QString &device, const QString &mountPoint, const QString &fsName);

} // namespace oblivo::formatter
