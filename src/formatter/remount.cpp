#include "formatter/remount.h"

#include "formatter/block_device.h"

#include <QFile>
#include <sys/mount.h>

namespace oblivo::formatter {

QString mountAgain(const QString &device, const QString &mountPoint, const QString &fsName)
{
    // The FUSE drivers first: on this system the kernel may lack them, and the old mount
    // used them when it had to.
    QString helper;
    if (fsName == QLatin1String("ntfs"))
        helper = systemTool(QStringLiteral("ntfs-3g"));
    else if (fsName == QLatin1String("exfat"))
        helper = systemTool(QStringLiteral("mount.exfat-fuse"));
    if (!helper.isEmpty()) {
        QString out;
        if (runTool(helper, {device, mountPoint}, &out) == 0)
            return {};
    }
    const QByteArray type = (fsName == QLatin1String("ntfs") ? QStringLiteral("ntfs3") : fsName).toLatin1();
    if (::mount(QFile::encodeName(device).constData(), QFile::encodeName(mountPoint).constData(), type.constData(), 0,
                nullptr)
        == 0)
        return {};
    return QStringLiteral("no driver could mount %1 (%2) at %3").arg(device, fsName, mountPoint);
}

} // namespace oblivo::formatter
