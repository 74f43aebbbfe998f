#pragma once
// Drive tables for the main window's tests, made from a mount table and a small sysfs
// tree as the live system would give them.
#include "platform/volume_table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace oblivo::test {

struct FakeDrive {
    QString name;        // block device name under /dev
    QString mountPoint;
    QString fsType;
    bool removable = false;
};

class DriveFixture {
public:
    VolumeTable table(const QList<FakeDrive> &drives)
    {
        QString mountinfo;
        int id = 30;
        for (const FakeDrive &d : drives) {
            const QString dev = m_dir.filePath(QStringLiteral("sys/devices/") + d.name);
            QDir().mkpath(dev);
            QFile removable(dev + QStringLiteral("/removable"));
            removable.open(QIODevice::WriteOnly);
            removable.write(d.removable ? "1\n" : "0\n");
            QDir().mkpath(m_dir.filePath(QStringLiteral("sys/class/block")));
            QFile::link(dev, m_dir.filePath(QStringLiteral("sys/class/block/") + d.name));
            mountinfo += QStringLiteral("%1 1 8:%1 / %2 rw - %3 /dev/%4 rw\n")
                             .arg(id++)
                             .arg(d.mountPoint, d.fsType, d.name);
        }
        VolumeTable::Sources s;
        s.mountinfo = mountinfo;
        s.sysfsRoot = m_dir.filePath(QStringLiteral("sys"));
        s.devRoot = m_dir.filePath(QStringLiteral("dev"));
        return VolumeTable::fromSources(s);
    }

private:
    QTemporaryDir m_dir;
};

inline QChar letterOf(const VolumeTable &table, const QString &name)
{
    const Volume *v = table.byDevice(QStringLiteral("/dev/") + name);
    return v ? v->letter : QChar();
}

} // namespace oblivo::test
