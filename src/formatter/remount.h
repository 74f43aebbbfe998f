#pragma once
// Puts a file system back where it was mounted, with the driver that fits its type.
#include <QString>

namespace oblivo::formatter {

// fsName is the probed type (ntfs, exfat, vfat, ext4, ...). Empty on success, else why not.
QString mountAgain(const QString &device, const QString &mountPoint, const QString &fsName);

// mkntfs draws the volume serial from the clock, so two formats in one second can give
// the same one, and a new file system would look like the old. Writes a serial from the
// system's random source into the boot sector and its copy. Empty on success.
QString giveNtfsFreshSerial(const QString &device);

} // namespace oblivo::formatter
