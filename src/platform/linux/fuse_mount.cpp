#include "platform/linux/fuse_mount.h"

namespace oblivo::linux_platform {

QString fuseDriverFor(const QString &probedType)
{
    if (probedType == QLatin1String("ntfs"))
        return QStringLiteral("ntfs-3g");
    if (probedType == QLatin1String("exfat"))
        return QStringLiteral("mount.exfat-fuse");
    if (probedType == QLatin1String("vfat"))
        return QStringLiteral("fusefat");
    return {};
}

QStringList fuseMountArguments(const QString &tool, const QString &device, const QString &mountPoint,
                               const QStringList &options)
{
    QStringList all = options;
    if (tool == QLatin1String("fusefat")) {
        // fusefat mounts read-only unless asked, and names itself rather than the device
        // as the mount's source unless told (volumes are found by their source); large
        // writes keep a fill from crawling through it in 4 KiB requests.
        if (!all.contains(QLatin1String("ro")))
            all << QStringLiteral("rw+");
        all << QStringLiteral("big_writes");
        if (!device.contains(QLatin1Char(',')))
            all << QStringLiteral("fsname=") + device;
    }
    QStringList args{device, mountPoint};
    if (!all.isEmpty())
        args << QStringLiteral("-o") << all.join(QLatin1Char(','));
    return args;
}

} // namespace oblivo::linux_platform
