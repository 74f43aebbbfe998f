#pragma once
#include <QChar>
#include <QList>
#include <QString>
#include <cstdint>

namespace oblivo {

// The values of the system's drive types (GetDriveType), so they match on every platform.
enum class DriveType : int {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

QString driveTypeName(DriveType type);

struct Volume {
    QChar letter;          // 'A'..'Z'
    DriveType type = DriveType::Unknown;
    QString device;        // block device path, such as /dev/loop0 (the source for remote ones)
    QString mountPoint;    // where it is mounted
    QString fsType;        // the kernel's file system type (ext4, fuseblk, vfat, ...)
    QString label;         // volume label, empty when none or unreadable
    QString fsName;        // file system as probed (ntfs, exfat, vfat, ext4, ...), else fsType
    int64_t size = 0;      // bytes, from statvfs; 0 when unknown
    bool system = false;   // mounted at /, /boot, /boot/efi, /usr, /var, /home, or backs swap

    QString letterText() const { return QString(letter); }
};

// Lettered drives of this machine: the mounted block-device file systems (and remote
// ones), with letters assigned deterministically: "/" is C, /dev/fd0 and /dev/fd1 are
// A and B, the others D, E, ... in (natural) order of device path.
class VolumeTable {
public:
    struct Sources {
        QString mountinfo;     // text of /proc/self/mountinfo
        QString swaps;         // text of /proc/swaps
        QString sysfsRoot;     // normally /sys
        QString devRoot;       // normally /dev; device paths are resolved against it
        bool probeVolumes = false; // read labels, file systems and sizes from the live system
    };

    VolumeTable() = default;
    static VolumeTable fromSources(const Sources &sources);
    static VolumeTable live();

    const QList<Volume> &volumes() const { return m_volumes; }
    const Volume *byLetter(QChar letter) const;
    const Volume *byMountPoint(const QString &path) const;
    const Volume *byDevice(const QString &devicePath) const;

    // A letter ("E"), "E:", "e:\\", a mount point or a block device path.
    const Volume *resolve(const QString &drive) const;

private:
    QList<Volume> m_volumes;
};

// Compare strings with runs of digits taken as numbers (loop2 < loop10).
bool naturalLess(const QString &a, const QString &b);

// The mount point of the file system that contains path (longest mountinfo prefix).
QString mountPointOf(const QString &path, const QString &mountinfo);

// Decodes the octal escapes (\040 and friends) of a mountinfo field.
QString unescapeMountField(const QString &field);

} // namespace oblivo
