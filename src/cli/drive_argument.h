#pragma once
#include "platform/volume_table.h"
#include "engine/wiper.h"

#include <QString>
#include <optional>

namespace oblivo::cli {

// A mounted drive named on the command line: a letter ("E", "E:"), a mount point, or
// the block device of a lettered drive. Mount points without a letter (tmpfs) are
// accepted too and keep their path as the root shown in the log.
struct MountedDrive {
    WipeTarget target;
    bool system = false;
    bool lettered = false;
    QString identity; // "LABEL, 160 MB, /dev/loop8" for a lettered drive, else the mount point
    QString device;   // the block device and the kernel's file system type of a lettered drive
    QString fsType;
};

// Empty with error set when the argument names no mounted drive.
std::optional<MountedDrive> resolveMountedDrive(const QString &argument, QString &error);

} // namespace oblivo::cli
