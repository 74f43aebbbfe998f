#pragma once
// Holds a volume still while its blocks are read raw: the file system is flushed and
// remounted read-only (kernel drivers) or unmounted (FUSE drivers, which cannot remount),
// and restore() puts every mount back as it was.
#include <QString>
#include <QStringList>

namespace oblivo {

class ConsistentVolume {
public:
    ConsistentVolume() = default;
    ~ConsistentVolume(); // restores
    ConsistentVolume(const ConsistentVolume &) = delete;
    ConsistentVolume &operator=(const ConsistentVolume &) = delete;

    // Empty on success, else why the volume could not be held still (nothing changed then,
    // or what was changed has been put back).
    QString hold(const QString &device);
    // Empty on success, else what could not be put back.
    QString restore();

    // What hold() did, for the log: "remounted read-only", "unmounted", "not mounted",
    // "already read-only".
    QString action() const { return m_action; }

    // One line of /proc/self/mountinfo, the fields we need to put a mount back.
    struct Mount {
        QString mountPoint;
        QString fsType;      // kernel type, "fuseblk" for FUSE block drivers
        QString source;
        QStringList mountOptions; // per mount: rw/ro, nosuid, nodev, noexec, relatime, ...
        QStringList superOptions;
        bool readOnly() const;
    };
    // The mounts of device in mountinfo order (the first is the original, the others binds).
    static QList<Mount> mountsOf(const QString &device, const QString &mountinfo);

private:
    enum class Mode { None, Remounted, Unmounted };
    Mode m_mode = Mode::None;
    QString m_device;
    QString m_probedType; // ntfs, exfat, ... for a FUSE remount
    QList<Mount> m_mounts;
    QString m_action;
};

} // namespace oblivo
