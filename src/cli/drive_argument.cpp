#include "cli/drive_argument.h"
#include "base/byte_size.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace oblivo::cli {

// Turns a drive argument into a wipe target, trying the live volume table first and then a literal
// mount point path. Only the table's volumes come back as lettered, with a device and file system
// type; a bare mount point gets only its root and mount point.
std::optional<MountedDrive> resolveMountedDrive(const QString &argument, QString &error)
{
    const VolumeTable table = VolumeTable::live();
    if (const Volume *v = table.resolve(argument)) {
        if (v->type == DriveType::Remote || v->type == DriveType::CdRom) {
            error = QStringLiteral("drive %1: is a %2 drive; only local drives can be wiped")
                        .arg(v->letterText(), driveTypeName(v->type));
            return std::nullopt;
        }
        QStringList identity;
        if (!v->label.isEmpty())
            identity << v->label;
        if (v->size > 0)
            identity << FormatByteSize(v->size);
        identity << v->device;
        return MountedDrive{WipeTarget::fromVolume(*v), v->system, true, identity.join(QStringLiteral(", ")), v->device,
                            v->fsType};
    }
    const QString text = argument.trimmed();
    // Anything the table does not know must be an absolute path to go further.
    if (!text.startsWith(QLatin1Char('/'))) {
        error = QStringLiteral("no drive %1 (see \"oblivo-cli drives\")").arg(text);
        return std::nullopt;
    }
    const QFileInfo info(text);
    if (!info.exists()) {
        error = QStringLiteral("%1 does not exist").arg(text);
        return std::nullopt;
    }
    const QString path = info.canonicalFilePath();
    QFile mountinfoFile(QStringLiteral("/proc/self/mountinfo"));
    QString mountinfo;
    if (mountinfoFile.open(QIODevice::ReadOnly))
        mountinfo = QString::fromUtf8(mountinfoFile.readAll());
    // Accepted only when the canonical path is a directory that mountPointOf reports as its own
    // mount point, so a folder below a mount point is refused.
    if (!info.isDir() || mountPointOf(path, mountinfo) != path) {
        error = QStringLiteral("%1 is not a mounted drive (give a drive letter or a mount point)").arg(text);
        return std::nullopt;
    }
    // "/mnt/data" becomes root "/mnt/data/", while "/" stays as it is.
    const QString root = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    // Only these fixed paths count as system drives.
    const bool system = path == QLatin1String("/") || path == QLatin1String("/boot")
        || path == QLatin1String("/usr") || path == QLatin1String("/var") || path == QLatin1String("/home")
        || path == QLatin1String("/boot/efi");
    WipeTarget target;
    target.rootPath = root;
    target.mountPoint = path;
    return MountedDrive{target, system, false, path, {}, {}};
}

} // namespace oblivo::cli
