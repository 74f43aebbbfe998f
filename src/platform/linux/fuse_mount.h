#pragma once
// Mounting a volume through a FUSE driver, the same for the formatter and the read-back.
#include <QString>
#include <QStringList>

namespace oblivo::linux_platform {

// The FUSE driver's program for a probed file system type (ntfs, exfat, vfat); empty
// when there is none.
QString fuseDriverFor(const QString &probedType);

// The arguments that mount device at mountPoint with the driver tool (a program name),
// with the given mount options (ro, nosuid, ...) passed on.
QStringList fuseMountArguments(const QString &tool, const QString &device, const QString &mountPoint,
                               const QStringList &options = {});

} // namespace oblivo::linux_platform
