/*
 * Decides whether a volume may be worked on, returning the reason it is refused or an empty string
 * when it is allowed. refusalReason checks in a fixed order: network or optical type, the running
 * system, and the file system of any protected file. It then checks sysfs structure: holders
 * stacked on the device, a whole disk carrying partitions, and, for a mapped or RAID device,
 * member disks that also carry other listed volumes. liveRefusalSources names the program binary,
 * the registry file and the letter store as protected files.
 */
#include "platform/volume_refusal.h"

#include "platform/user_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace oblivo {

namespace {

QString sysDirOf(const QString &device, const QString &sysfsRoot)
{
    // Resolves the class/block symlink for the device's last path component, so /dev/sda1 becomes
    // the real directory behind <sysfsRoot>/class/block/sda1. The result is empty if no such entry
    // exists.
    return QFileInfo(sysfsRoot + QStringLiteral("/class/block/") + QFileInfo(device).fileName()).canonicalFilePath();
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot);
}

// The disk of a block device's sysfs directory, and every partition on it.
QStringList diskFamily(const QString &sysDir)
{
    QString disk = sysDir;
    if (QFileInfo::exists(sysDir + QStringLiteral("/partition")))
        disk = QFileInfo(sysDir + QStringLiteral("/..")).canonicalFilePath();
    QStringList names{QFileInfo(disk).fileName()};
    for (const QString &e : entries(disk))
        if (QFileInfo::exists(disk + QLatin1Char('/') + e + QStringLiteral("/partition")))
            names << e;
    return names;
}

// A file's volume, by the device number of the file system it lies on.
quint64 fileDevice(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return quint64(st.st_dev);
}

} // namespace

QString refusalReason(const Volume &volume, const VolumeTable &table, const RefusalSources &sources)
{
    if (volume.type == DriveType::Remote || volume.type == DriveType::CdRom)
        return QStringLiteral("it is not a local disk volume");
    if (volume.system)
        return QStringLiteral("it holds the running system");
    for (const QString &file : sources.protectedFiles) {
        const quint64 dev = fileDevice(file);
        // A value of 0 means the file could not be stat'ed, so that file matches no volume.
        if (dev != 0 && dev == volume.mountDeviceNumber)
            return QStringLiteral("it holds %1, which Oblivo is using").arg(QDir::toNativeSeparators(file));
    }
    const QString sysDir = sysDirOf(volume.device, sources.sysfsRoot);
    // Without a sysfs entry none of the structural checks apply, so the volume is not refused.
    if (sysDir.isEmpty())
        return {};
    // Any entry under holders means another block device is stacked on this one.
    if (!entries(sysDir + QStringLiteral("/holders")).isEmpty())
        return QStringLiteral("it is in use by another device (device mapper, RAID)");
    // Only a partition has the partition attribute; a whole disk with any child directory that has
    // one carries partitions.
    if (!QFileInfo::exists(sysDir + QStringLiteral("/partition"))) {
        for (const QString &e : entries(sysDir))
            if (QFileInfo::exists(sysDir + QLatin1Char('/') + e + QStringLiteral("/partition")))
                return QStringLiteral("it is a whole disk with a partition table");
    }
    // A mapped or RAID device: its members' disks must hold nothing else that is mounted.
    for (const QString &slave : entries(sysDir + QStringLiteral("/slaves"))) {
        const QString slaveDir = QFileInfo(sysDir + QStringLiteral("/slaves/") + slave).canonicalFilePath();
        for (const QString &name : diskFamily(slaveDir)) {
            // Example: dm-0 is built on sda2 while sda1 is mounted at /boot. sda1 is in the table
            // and differs from dm-0, so the volume is refused.
            const Volume *other = table.byDevice(QStringLiteral("/dev/") + name);
            if (other && other->device != volume.device)
                return QStringLiteral("it is built on a disk that also holds %1: (%2)").arg(other->letter).arg(other->device);
            // Siblings that carry other mapped devices.
            const QString nameDir = sysDirOf(QStringLiteral("/dev/") + name, sources.sysfsRoot);
            for (const QString &holder : entries(nameDir + QStringLiteral("/holders"))) {
                // The device being checked is itself a holder of its own members, so it is
                // skipped.
                if (holder == QFileInfo(sysDir).fileName())
                    continue;
                if (const Volume *held = table.byDevice(QStringLiteral("/dev/") + holder))
                    return QStringLiteral("it is built on a disk that also holds %1: (%2)").arg(held->letter).arg(held->device);
            }
        }
    }
    return {};
}

RefusalSources liveRefusalSources()
{
    RefusalSources s;
    s.protectedFiles << QCoreApplication::applicationFilePath() << userRegistryFile()
                     << VolumeTable::defaultLetterStore();
    return s;
}

} // namespace oblivo
