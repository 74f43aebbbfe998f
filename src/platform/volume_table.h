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

// The physical disk under a volume, as sysfs and udev describe it.
struct DiskInfo {
    QString vendor;
    QString model;
    QString serial;
    QString bus;           // "USB", "SATA", "NVMe", "MMC", "loop", "virtio", ... ; empty when unknown
    QString backingFile;   // loop devices: the image file
    int rotational = -1;   // 1 spinning, 0 flash, -1 unknown

    // "SanDisk Ultra USB 3.0, serial 4C5300..., USB" or "loop device (/path/x.img)"; empty when nothing is known.
    QString description() const;
};

struct Volume {
    QChar letter;          // 'A'..'Z'
    DriveType type = DriveType::Unknown;
    QString device;        // block device path, such as /dev/loop0 (the source for remote ones)
    QString mountPoint;    // where it is mounted
    QString fsType;        // the kernel's file system type (ext4, fuseblk, vfat, ...)
    QString label;         // volume label, empty when none or unreadable
    QString fsName;        // file system as probed (ntfs, exfat, vfat, ext4, ...), else fsType
    QString fsDisplayName; // as Windows spells it: "NTFS", "exFAT", "FAT32", "FAT", else upper case
    int64_t size = 0;      // bytes, from statvfs; 0 when unknown
    bool system = false;   // mounted at /, /boot, /boot/efi, /usr, /var, /home, or backs swap

    // Identity: what the letter is bound to, and what a later step checks before it writes.
    QString uuid;               // file-system UUID (libblkid), empty when none
    QString identity;           // "fs:UUID", "part:PARTUUID", "disk:SERIAL#N", "loop:FILE@OFFSET" or "dev:PATH"
    quint64 deviceNumber = 0;   // st_rdev of the block device (major:minor)
    quint64 mountDeviceNumber = 0; // st_dev of files below the mount point (differs from it for FUSE)
    int64_t deviceSize = 0;     // bytes of the block device, from sysfs; 0 when unknown
    DiskInfo disk;

    QString letterText() const { return QString(letter); }
    // "E: BACKUP (NTFS, 29.8 GB) - SanDisk Ultra USB 3.0, serial 4C5300..., USB, /dev/sdb1"
    QString description() const;
};

// Device numbers as the C library encodes them (st_dev, st_rdev).
quint64 makeDeviceNumber(quint64 major, quint64 minor);
quint64 deviceMajor(quint64 number);
quint64 deviceMinor(quint64 number);
// "8:17" for a device number.
QString deviceNumberText(quint64 number);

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
        // Letter bindings: read from (and, when writable, saved to) this file; empty keeps
        // them in memory only, so letters follow device order, as in a fresh store.
        QString letterStore;
        QString udevDataDir;   // udev's device records (/run/udev/data), empty for none
    };

    VolumeTable() = default;
    static VolumeTable fromSources(const Sources &sources);
    static VolumeTable live();
    // Where live() keeps the letter bindings of this machine.
    static QString defaultLetterStore();

    const QList<Volume> &volumes() const { return m_volumes; }
    const Volume *byLetter(QChar letter) const;
    const Volume *byMountPoint(const QString &path) const;
    const Volume *byDevice(const QString &devicePath) const;

    // A letter ("E"), "E:", "e:\\", a mount point or a block device path.
    const Volume *resolve(const QString &drive) const;

private:
    QList<Volume> m_volumes;
};

// "NTFS", "exFAT", "FAT", or the name in upper case, for a probed file-system type.
QString displayFileSystemName(const QString &probed);
// "160 MB", "29.8 GB": a size as a disk is described to a person.
QString shortSize(int64_t bytes);

// Compare strings with runs of digits taken as numbers (loop2 < loop10).
bool naturalLess(const QString &a, const QString &b);

// The mount point of the file system that contains path (longest mountinfo prefix).
QString mountPointOf(const QString &path, const QString &mountinfo);

// Decodes the octal escapes (\040 and friends) of a mountinfo field.
QString unescapeMountField(const QString &field);

} // namespace oblivo
