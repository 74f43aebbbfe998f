/*
 * Builds the volume table from the texts and directory roots in Sources, so fixtures can supply
 * their own mountinfo, swaps, sysfs, /dev and udev trees while live() points them at the running
 * system. fromSources folds bind mounts of one device into a single candidate, flags system and
 * swap volumes, and reads disk details from sysfs and udev. It optionally probes labels and UUIDs,
 * then derives an identity per volume. "/" and the floppies get fixed letters; the rest come from
 * assignLetters keyed by identity, after which the table is sorted by letter.
 */
#include "platform/volume_table.h"
#include "platform/letter_store.h"
#include "platform/linux/blkid_probe.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <sys/statvfs.h>

namespace oblivo {

namespace {

// A mount whose type is in this set becomes a Remote volume, keyed by its source text instead of a
// block device.
const QSet<QString> &remoteFileSystems()
{
    static const QSet<QString> names{
        QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"),
        QStringLiteral("smb3"), QStringLiteral("smbfs"), QStringLiteral("ncpfs"),
        QStringLiteral("ceph"), QStringLiteral("glusterfs"), QStringLiteral("afs"),
        QStringLiteral("9p"), QStringLiteral("fuse.sshfs"), QStringLiteral("davfs"),
    };
    return names;
}

// A volume mounted at any of these paths is flagged as system.
const QSet<QString> &systemMountPoints()
{
    static const QSet<QString> paths{
        QStringLiteral("/"), QStringLiteral("/boot"), QStringLiteral("/boot/efi"),
        QStringLiteral("/usr"), QStringLiteral("/var"), QStringLiteral("/home"),
    };
    return paths;
}

struct MountEntry {
    QString majorMinor; // st_dev of the files below the mount point
    // The path inside the mounted file system: "/" for a whole file system, a subdirectory for a
    // bind mount.
    QString root;
    QString mountPoint;
    QString fsType;
    QString source;
};

QList<MountEntry> parseMountinfo(const QString &text)
{
    QList<MountEntry> entries;
    const auto lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const auto fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const qsizetype dash = fields.indexOf(QStringLiteral("-"));
        // A line needs at least six fields before the lone "-" and two after it, or it is skipped.
        // Example: "25 1 8:1 / /mnt rw - ext4 /dev/sda1 rw" gives majorMinor 8:1, root "/", mount
        // point /mnt, type ext4 and source /dev/sda1.
        if (dash < 6 || dash + 2 >= fields.size())
            continue;
        entries.append({fields[2], unescapeMountField(fields[3]), unescapeMountField(fields[4]),
                        fields[dash + 1], unescapeMountField(fields[dash + 2])});
    }
    return entries;
}

QString readTrimmed(const QString &path)
{
    QFile f(path);
    // Any open failure yields an empty string, so callers treat a missing attribute like an empty
    // one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

// /dev/... path as seen through devRoot (fixtures hand in their own tree).
QString resolveDevice(const QString &source, const QString &devRoot)
{
    QString path = source;
    // Example: with devRoot /tmp/fx/dev, /dev/sda1 becomes /tmp/fx/dev/sda1. That path is
    // canonicalized, following any symlink, and then mapped back under /dev so names match the
    // live layout.
    if (devRoot != QLatin1String("/dev") && source.startsWith(QLatin1String("/dev/")))
        path = devRoot + source.mid(4);
    const QFileInfo info(path);
    QString canonical = info.canonicalFilePath();
    // A path that cannot be resolved is kept as given.
    if (canonical.isEmpty())
        canonical = path;
    if (devRoot != QLatin1String("/dev") && canonical.startsWith(devRoot + QLatin1Char('/')))
        canonical = QStringLiteral("/dev") + canonical.mid(devRoot.size());
    return canonical;
}

// Facts about a block device read from sysfs. When the device has no class/block entry, isBlock
// stays false and every field but name keeps its default.
struct SysInfo {
    bool isBlock = false;
    bool removable = false;
    QString name;
    QString dir;         // canonical sysfs directory of the device
    QString diskDir;     // of its disk (the same for a whole disk)
    int partition = 0;   // partition number, 0 for a whole disk
    quint64 number = 0;  // major:minor
    int64_t size = 0;    // bytes
};

quint64 parseDeviceNumber(const QString &text)
{
    const auto parts = text.trimmed().split(QLatin1Char(':'));
    // Only "major:minor" with two numeric parts is accepted; anything else gives 0, which callers
    // treat as unknown.
    if (parts.size() != 2)
        return 0;
    bool ok1 = false, ok2 = false;
    const quint64 major = parts[0].toULongLong(&ok1), minor = parts[1].toULongLong(&ok2);
    return ok1 && ok2 ? makeDeviceNumber(major, minor) : 0;
}

// udev's record of a device: its E: lines as a map (ID_SERIAL_SHORT, ID_BUS, ...).
QMap<QString, QString> udevProperties(const QString &udevDataDir, quint64 number)
{
    QMap<QString, QString> props;
    // An empty map results from a missing directory, an unknown number or an unreadable record.
    if (udevDataDir.isEmpty() || number == 0)
        return props;
    QFile f(udevDataDir + QStringLiteral("/b") + deviceNumberText(number));
    if (!f.open(QIODevice::ReadOnly))
        return props;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (!line.startsWith("E:"))
            continue;
        const qsizetype eq = line.indexOf('=');
        // eq > 2 requires a non-empty key; for example, "E:ID_BUS=usb" maps ID_BUS to usb.
        if (eq > 2)
            props.insert(QString::fromUtf8(line.mid(2, eq - 2)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return props;
}

// Reads vendor, model and serial from the disk's sysfs directory. Each one still empty falls back
// to the udev record of the disk's own device number, not the partition's.
DiskInfo diskInfoFor(const SysInfo &sys, const QString &udevDataDir)
{
    DiskInfo info;
    if (sys.diskDir.isEmpty())
        return info;
    const QString diskName = QFileInfo(sys.diskDir).fileName();
    info.vendor = readTrimmed(sys.diskDir + QStringLiteral("/device/vendor"));
    info.model = readTrimmed(sys.diskDir + QStringLiteral("/device/model"));
    info.serial = readTrimmed(sys.diskDir + QStringLiteral("/device/serial"));
    if (info.serial.isEmpty())
        info.serial = readTrimmed(sys.diskDir + QStringLiteral("/serial"));
    const QString rotational = readTrimmed(sys.diskDir + QStringLiteral("/queue/rotational"));
    // rotational keeps its default when the attribute cannot be read.
    if (!rotational.isEmpty())
        info.rotational = rotational == QLatin1String("1") ? 1 : 0;
    const auto udev = udevProperties(udevDataDir, parseDeviceNumber(readTrimmed(sys.diskDir + QStringLiteral("/dev"))));
    if (info.serial.isEmpty())
        info.serial = udev.value(QStringLiteral("ID_SERIAL_SHORT"));
    if (info.model.isEmpty())
        info.model = udev.value(QStringLiteral("ID_MODEL")).replace(QLatin1Char('_'), QLatin1Char(' '));
    if (info.vendor.isEmpty())
        info.vendor = udev.value(QStringLiteral("ID_VENDOR")).replace(QLatin1Char('_'), QLatin1Char(' '));
    // Name prefixes are checked first, then the sysfs path of the bus the disk hangs from, and
    // udev's ID_BUS last, upper-cased. If none matches, bus is left unset.
    if (diskName.startsWith(QLatin1String("loop"))) {
        info.bus = QStringLiteral("loop");
        info.backingFile = readTrimmed(sys.diskDir + QStringLiteral("/loop/backing_file"));
    } else if (diskName.startsWith(QLatin1String("nvme"))) {
        info.bus = QStringLiteral("NVMe");
    } else if (diskName.startsWith(QLatin1String("mmcblk"))) {
        info.bus = QStringLiteral("MMC");
    } else if (sys.diskDir.contains(QLatin1String("/usb"))) {
        info.bus = QStringLiteral("USB");
    } else if (sys.diskDir.contains(QLatin1String("/ata"))) {
        info.bus = QStringLiteral("SATA");
    } else if (sys.diskDir.contains(QLatin1String("/virtio"))) {
        info.bus = QStringLiteral("virtio");
    } else if (!udev.value(QStringLiteral("ID_BUS")).isEmpty()) {
        info.bus = udev.value(QStringLiteral("ID_BUS")).toUpper();
    }
    return info;
}

SysInfo sysInfoFor(const QString &device, const QString &sysfsRoot)
{
    SysInfo info;
    info.name = QFileInfo(device).fileName();
    const QString link = sysfsRoot + QStringLiteral("/class/block/") + info.name;
    QString dir = QFileInfo(link).canonicalFilePath();
    if (dir.isEmpty())
        return info;
    info.isBlock = true;
    info.dir = dir;
    QString disk = dir;
    // A partition's directory has a partition file holding its number and lies inside its disk's
    // directory.
    if (QFileInfo::exists(dir + QStringLiteral("/partition"))) {
        disk = QFileInfo(dir + QStringLiteral("/..")).canonicalFilePath();
        info.partition = readTrimmed(dir + QStringLiteral("/partition")).toInt();
    }
    info.diskDir = disk;
    // The disk counts as removable if it reports so or sits anywhere below a USB path in sysfs.
    info.removable = readTrimmed(disk + QStringLiteral("/removable")) == QLatin1String("1")
        || disk.contains(QLatin1String("/usb"));
    info.number = parseDeviceNumber(readTrimmed(dir + QStringLiteral("/dev")));
    // sysfs counts size in 512-byte sectors, so 2048 becomes 1048576 bytes.
    info.size = readTrimmed(dir + QStringLiteral("/size")).toLongLong() * 512;
    return info;
}

DriveType typeFor(const SysInfo &sys, const QString &fsType)
{
    // Order matters: RAM disks come first, then optical by name or file system, then removable. A
    // USB stick holding iso9660 therefore counts as CdRom.
    const QString &n = sys.name;
    if (n.startsWith(QLatin1String("ram")) || n.startsWith(QLatin1String("zram")))
        return DriveType::RamDisk;
    if (n.startsWith(QLatin1String("sr")) || fsType == QLatin1String("iso9660")
        || fsType == QLatin1String("udf"))
        return DriveType::CdRom;
    if (sys.removable || n == QLatin1String("fd0") || n == QLatin1String("fd1"))
        return DriveType::Removable;
    return DriveType::Fixed;
}

QString labelFromDiskByLabel(const QString &device, const QString &devRoot)
{
    // Used when probing fails: finds the by-label link that resolves to this device and decodes
    // the link's name.
    QDir dir(devRoot + QStringLiteral("/disk/by-label"));
    const auto names = dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (resolveDevice(QStringLiteral("/dev/disk/by-label/") + name, devRoot) == device) {
            // udev escapes blanks and other bytes as \xNN.
            QByteArray out;
            const QByteArray raw = name.toUtf8();
            for (qsizetype i = 0; i < raw.size(); ++i) {
                // Example: "My\x20Disk" decodes to "My Disk"; an escape whose two characters are
                // not hex is copied as it stands.
                if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
                    bool ok = false;
                    const int v = raw.mid(i + 2, 2).toInt(&ok, 16);
                    if (ok) {
                        out.append(char(v));
                        i += 3;
                        continue;
                    }
                }
                out.append(raw[i]);
            }
            return QString::fromUtf8(out);
        }
    }
    return {};
}

// What a letter is bound to: the file system's UUID, else the partition's, else the
// disk's serial and the partition number, else what backs a loop device, else the path.
QString identityFor(const Volume &v, const SysInfo &sys, const QString &udevDataDir)
{
    // Each source has its own prefix, so identities taken from different sources never compare
    // equal.
    if (v.type == DriveType::Remote)
        return QStringLiteral("remote:") + v.device;
    if (!v.uuid.isEmpty())
        return QStringLiteral("fs:") + v.uuid;
    const QString partUuid = udevProperties(udevDataDir, sys.number).value(QStringLiteral("ID_PART_ENTRY_UUID"));
    if (!partUuid.isEmpty())
        return QStringLiteral("part:") + partUuid;
    if (!v.disk.serial.isEmpty())
        return QStringLiteral("disk:%1#%2").arg(v.disk.serial).arg(sys.partition);
    if (!v.disk.backingFile.isEmpty())
        return QStringLiteral("loop:%1@%2").arg(v.disk.backingFile, readTrimmed(sys.diskDir + QStringLiteral("/loop/offset")));
    return QStringLiteral("dev:") + v.device;
}

} // namespace

QString unescapeMountField(const QString &field)
{
    // The kernel writes blank, tab, newline and backslash as \ooo.
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Example: "/mnt/my\040disk" becomes "/mnt/my disk"; a backslash without three octal
        // digits after it is copied unchanged.
        if (field[i] == QLatin1Char('\\') && i + 3 < field.size()) {
            bool ok = false;
            const int v = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(QChar(v));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

// Returns the longest mount point that contains the path, and an empty string if mountinfo has
// none. On equal length the later line wins. Example: /home/u/swapfile, with / and /home mounted,
// gives /home.
QString mountPointOf(const QString &path, const QString &mountinfo)
{
    const QString clean = QDir::cleanPath(path);
    QString best;
    for (const MountEntry &e : parseMountinfo(mountinfo)) {
        const QString &mp = e.mountPoint;
        const bool inside = clean == mp || mp == QLatin1String("/")
            || clean.startsWith(mp + QLatin1Char('/'));
        if (inside && mp.size() >= best.size())
            best = mp;
    }
    return best;
}

VolumeTable VolumeTable::fromSources(const Sources &sources)
{
    struct Candidate {
        Volume volume;
        QStringList mountPoints;
        bool rootIsSlash = false;
        SysInfo sys;
    };
    QMap<QString, Candidate> byDevice; // keyed by device, collapsing bind mounts

    for (const MountEntry &e : parseMountinfo(sources.mountinfo)) {
        const bool remote = remoteFileSystems().contains(e.fsType);
        QString device;
        DriveType type = DriveType::Remote;
        SysInfo sys;
        if (!remote) {
            // Local mounts whose source is not under /dev, and sources without a sysfs block
            // entry, never become volumes.
            if (!e.source.startsWith(QLatin1String("/dev/")))
                continue;
            device = resolveDevice(e.source, sources.devRoot);
            sys = sysInfoFor(device, sources.sysfsRoot);
            if (!sys.isBlock)
                continue;
            type = typeFor(sys, e.fsType);
        } else {
            device = e.source;
        }
        Candidate &c = byDevice[device];
        // The first mount seen for a device fills the volume, including mountDeviceNumber, which
        // later mounts do not change.
        if (c.mountPoints.isEmpty()) {
            c.volume.device = device;
            c.volume.type = type;
            c.volume.fsType = e.fsType;
            c.volume.mountPoint = e.mountPoint;
            c.volume.mountDeviceNumber = parseDeviceNumber(e.majorMinor);
            c.rootIsSlash = e.root == QLatin1String("/");
            c.sys = sys;
        } else {
            // Prefer the whole file system over a bind mount of a subdirectory, then "/",
            // then the shorter path.
            const bool better = (e.mountPoint == QLatin1String("/"))
                || (!c.rootIsSlash && e.root == QLatin1String("/"))
                || (c.volume.mountPoint != QLatin1String("/")
                    && (c.rootIsSlash == (e.root == QLatin1String("/")))
                    && e.mountPoint.size() < c.volume.mountPoint.size());
            if (better) {
                c.volume.mountPoint = e.mountPoint;
                c.rootIsSlash = e.root == QLatin1String("/");
            }
        }
        // Every mount point is kept, so a system path reached through any bind mount still flags
        // the volume.
        c.mountPoints.append(e.mountPoint);
    }

    // Devices and files that back swap.
    QStringList swapDevices, swapFiles;
    const auto swapLines = sources.swaps.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Starting at 1 skips the header line of the swaps text.
    for (qsizetype i = 1; i < swapLines.size(); ++i) {
        const auto f = swapLines[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (f.size() < 2)
            continue;
        const QString name = unescapeMountField(f[0]);
        if (f[1] == QLatin1String("file"))
            swapFiles.append(mountPointOf(name, sources.mountinfo));
        else
            swapDevices.append(resolveDevice(name, sources.devRoot));
    }

    QList<Candidate> list = byDevice.values();
    for (Candidate &c : list) {
        Volume &v = c.volume;
        for (const QString &mp : c.mountPoints)
            if (systemMountPoints().contains(mp) || swapFiles.contains(mp))
                v.system = true;
        if (swapDevices.contains(v.device))
            v.system = true;
        v.fsName = v.fsType;
        v.deviceNumber = c.sys.number;
        v.deviceSize = c.sys.size;
        if (v.type != DriveType::Remote)
            v.disk = diskInfoFor(c.sys, sources.udevDataDir);
        // Probing reads the device itself. When it fails, the label comes from /dev/disk/by-label
        // and uuid is not set.
        if (sources.probeVolumes && v.type != DriveType::Remote) {
            const auto probe = linux_platform::probeBlockDevice(v.device.toStdString());
            if (probe.ok) {
                v.label = QString::fromStdString(probe.label);
                v.uuid = QString::fromStdString(probe.uuid);
                if (!probe.type.empty())
                    v.fsName = QString::fromStdString(probe.type);
                // FAT variants show as FAT32 or FAT, chosen by the probe's version.
                if (probe.type == "vfat" || probe.type == "msdos")
                    v.fsDisplayName = probe.version == "FAT32" ? QStringLiteral("FAT32") : QStringLiteral("FAT");
            } else {
                v.label = labelFromDiskByLabel(v.device, sources.devRoot);
            }
        }
        if (v.fsDisplayName.isEmpty())
            v.fsDisplayName = displayFileSystemName(v.fsName);
        // The identity is computed last because it depends on the probed uuid and on the disk
        // info.
        v.identity = identityFor(v, c.sys, sources.udevDataDir);
    }
    // Sorting by device before letters are handed out fixes the order of lettered, and so which
    // duplicate gets a suffix, regardless of mountinfo order.
    std::sort(list.begin(), list.end(), [](const Candidate &a, const Candidate &b) {
        return naturalLess(a.volume.device, b.volume.device);
    });

    VolumeTable table;
    QSet<QChar> taken;
    QList<Volume> lettered; // waiting for a bound letter, in device order
    for (const Candidate &c : list) {
        Volume v = c.volume;
        // These letters are fixed and added to taken, so assignLetters will not hand them out
        // again.
        if (v.mountPoint == QLatin1String("/"))
            v.letter = QLatin1Char('C');
        else if (v.device == QLatin1String("/dev/fd0"))
            v.letter = QLatin1Char('A');
        else if (v.device == QLatin1String("/dev/fd1"))
            v.letter = QLatin1Char('B');
        if (!v.letter.isNull()) {
            taken.insert(v.letter);
            table.m_volumes.append(v);
        } else {
            lettered.append(v);
        }
    }
    // Two volumes with one identity (a cloned stick) are two drives: the later one by
    // device is told apart by its device name.
    QStringList keys;
    for (const Volume &v : lettered) {
        QString key = v.identity;
        // Example: two sticks both identified as fs:ABCD, on /dev/sdb1 and /dev/sdc1, get the keys
        // fs:ABCD and fs:ABCD#sdc1.
        if (keys.contains(key))
            key += QLatin1Char('#') + QFileInfo(v.device).fileName();
        keys.append(key);
    }
    QList<QChar> letters;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Without a store path, letters come from a LetterStore that is discarded afterwards, so no
    // bindings carry over to the next call.
    if (sources.letterStore.isEmpty()) {
        LetterStore memory;
        letters = assignLetters(keys, memory, now, taken);
    } else {
        withLetterStore(sources.letterStore, [&](LetterStore &store) { letters = assignLetters(keys, store, now, taken); });
    }
    // letters runs parallel to keys and lettered; a null letter leaves that volume out of the
    // table.
    for (qsizetype i = 0; i < lettered.size(); ++i) {
        if (letters[i].isNull())
            continue; // no letters left
        lettered[i].letter = letters[i];
        table.m_volumes.append(lettered[i]);
    }
    // The final table is ordered by letter, with fixed and assigned volumes mixed together.
    std::sort(table.m_volumes.begin(), table.m_volumes.end(),
              [](const Volume &a, const Volume &b) { return a.letter < b.letter; });

    // Example: 1000 blocks with a 4096-byte fragment size give 4096000 bytes. A failing statvfs
    // leaves size unchanged, unlike deviceSize, which comes from sysfs.
    if (sources.probeVolumes) {
        for (Volume &v : table.m_volumes) {
            struct statvfs st {};
            if (::statvfs(QFile::encodeName(v.mountPoint).constData(), &st) == 0)
                v.size = int64_t(st.f_blocks) * int64_t(st.f_frsize);
        }
    }
    return table;
}

QString VolumeTable::defaultLetterStore()
{
    // This path is also listed among the protected files by liveRefusalSources.
    return QStringLiteral("/var/lib/oblivo/drive-letters.json");
}

VolumeTable VolumeTable::live()
{
    auto read = [](const char *path) {
        QFile f(QString::fromLatin1(path));
        // /proc files report size 0; read until the end.
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    };
    Sources s;
    s.mountinfo = read("/proc/self/mountinfo");
    s.swaps = read("/proc/swaps");
    s.sysfsRoot = QStringLiteral("/sys");
    s.devRoot = QStringLiteral("/dev");
    // The live table probes devices and uses the persistent letter store, unlike a fixture that
    // leaves these off or empty.
    s.probeVolumes = true;
    s.udevDataDir = QStringLiteral("/run/udev/data");
    s.letterStore = defaultLetterStore();
    return fromSources(s);
}

} // namespace oblivo
