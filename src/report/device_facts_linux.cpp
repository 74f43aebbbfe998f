/*
 * Linux facts for reports, read from sysfs. A block device's major:minor pair leads to its sysfs
 * folder; a partition is lifted to its parent disk. Vendor, model, serial, bus, size and rotation
 * are then read from the disk's files, and the write counter from the device's stat file. A
 * missing or unreadable file only leaves its field at its default, and anything that is not a
 * block device yields a default record or no count.
 */
#include "report/device_facts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace oblivo {

namespace {

QString readLine(const QString &path)
{
    QFile f(path);
    // Returns the whole file trimmed, or an empty string when it cannot be opened.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// /sys/dev/block/MAJ:MIN resolved: the device's own sysfs folder.
QString sysfsFolderOf(const QString &device)
{
    struct stat st {};
    // Anything that is not a block device, such as an image file, gives an empty folder.
    if (::stat(QFile::encodeName(device).constData(), &st) != 0 || !S_ISBLK(st.st_mode))
        return {};
    return QFileInfo(QStringLiteral("/sys/dev/block/%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev)))
        .canonicalFilePath();
}

QString busOf(const QString &diskFolder, const QString &name)
{
    // Name prefixes decide first. Otherwise the resolved device link is searched for "/usb" before
    // "/ata"; any other resolved path counts as scsi, and an unresolvable one leaves the bus
    // empty.
    if (name.startsWith(QLatin1String("loop")))
        return QStringLiteral("loop");
    if (name.startsWith(QLatin1String("nvme")))
        return QStringLiteral("nvme");
    if (name.startsWith(QLatin1String("mmcblk")))
        return QStringLiteral("mmc");
    if (name.startsWith(QLatin1String("vd")))
        return QStringLiteral("virtio");
    const QString path = QFileInfo(diskFolder + QStringLiteral("/device")).canonicalFilePath();
    if (path.contains(QLatin1String("/usb")))
        return QStringLiteral("usb");
    if (path.contains(QLatin1String("/ata")))
        return QStringLiteral("sata");
    if (!path.isEmpty())
        return QStringLiteral("scsi");
    return {};
}

} // namespace

ReportDisk diskFactsOf(const QString &device)
{
    ReportDisk disk;
    QString folder = sysfsFolderOf(device);
    if (folder.isEmpty())
        return disk;
    if (QFile::exists(folder + QStringLiteral("/partition")))
        folder = QFileInfo(folder + QStringLiteral("/..")).canonicalFilePath();
    const QString name = QFileInfo(folder).fileName();
    disk.device = QStringLiteral("/dev/") + name;
    disk.vendor = readLine(folder + QStringLiteral("/device/vendor"));
    disk.model = readLine(folder + QStringLiteral("/device/model"));
    disk.serial = readLine(folder + QStringLiteral("/device/serial"));
    if (disk.serial.isEmpty())
        disk.serial = readLine(folder + QStringLiteral("/serial"));
    if (disk.serial.isEmpty())
        disk.serial = readLine(folder + QStringLiteral("/device/vpd_pg80")).remove(QChar(0)).trimmed();
    if (name.startsWith(QLatin1String("loop"))) {
        disk.vendor = QStringLiteral("Linux");
        disk.model = QStringLiteral("Loop device");
    }
    disk.bus = busOf(folder, name);
    bool ok = false;
    const qint64 sectors = readLine(folder + QStringLiteral("/size")).toLongLong(&ok);
    // The size file counts 512-byte units whatever the logical sector size, so 1953525168 gives
    // 1,000,204,886,016 bytes.
    if (ok)
        disk.size = sectors * 512;
    const QString rotational = readLine(folder + QStringLiteral("/queue/rotational"));
    // Left unset for loop devices and when the file is missing or empty.
    if (!rotational.isEmpty() && !name.startsWith(QLatin1String("loop")))
        disk.rotational = rotational == QLatin1String("1");
    return disk;
}

std::optional<int64_t> deviceBytesWritten(const QString &device)
{
    const QString folder = sysfsFolderOf(device);
    if (folder.isEmpty())
        return std::nullopt;
    // Field 7 of the stat file: sectors written, in units of 512 bytes.
    const QStringList fields = readLine(folder + QStringLiteral("/stat")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    // Fields are split on runs of spaces, and index 6 is the seventh field. Fewer fields or a
    // non-number give no count; 2048 sectors give 1,048,576 bytes.
    const qint64 sectors = fields.size() > 6 ? fields[6].toLongLong(&ok) : 0;
    if (!ok)
        return std::nullopt;
    return sectors * 512;
}

} // namespace oblivo
