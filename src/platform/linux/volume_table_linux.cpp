#include "platform/volume_table.h"
#include "platform/linux/blkid_probe.h"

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

const QSet<QString> &systemMountPoints()
{
    static const QSet<QString> paths{
        QStringLiteral("/"), QStringLiteral("/boot"), QStringLiteral("/boot/efi"),
        QStringLiteral("/usr"), QStringLiteral("/var"), QStringLiteral("/home"),
    };
    return paths;
}

struct MountEntry {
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
        if (dash < 6 || dash + 2 >= fields.size())
            continue;
        entries.append({unescapeMountField(fields[3]), unescapeMountField(fields[4]),
                        fields[dash + 1], unescapeMountField(fields[dash + 2])});
    }
    return entries;
}

QString readTrimmed(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

// /dev/... path as seen through devRoot (fixtures hand in their own tree).
QString resolveDevice(const QString &source, const QString &devRoot)
{
    QString path = source;
    if (devRoot != QLatin1String("/dev") && source.startsWith(QLatin1String("/dev/")))
        path = devRoot + source.mid(4);
    const QFileInfo info(path);
    QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        canonical = path;
    if (devRoot != QLatin1String("/dev") && canonical.startsWith(devRoot + QLatin1Char('/')))
        canonical = QStringLiteral("/dev") + canonical.mid(devRoot.size());
    return canonical;
}

struct SysInfo {
    bool isBlock = false;
    bool removable = false;
    QString name;
};

SysInfo sysInfoFor(const QString &device, const QString &sysfsRoot)
{
    SysInfo info;
    info.name = QFileInfo(device).fileName();
    const QString link = sysfsRoot + QStringLiteral("/class/block/") + info.name;
    QString dir = QFileInfo(link).canonicalFilePath();
    if (dir.isEmpty())
        return info;
    info.isBlock = true;
    QString disk = dir;
    if (QFileInfo::exists(dir + QStringLiteral("/partition")))
        disk = QFileInfo(dir + QStringLiteral("/..")).canonicalFilePath();
    info.removable = readTrimmed(disk + QStringLiteral("/removable")) == QLatin1String("1")
        || disk.contains(QLatin1String("/usb"));
    return info;
}

DriveType typeFor(const SysInfo &sys, const QString &fsType)
{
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
    QDir dir(devRoot + QStringLiteral("/disk/by-label"));
    const auto names = dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (resolveDevice(QStringLiteral("/dev/disk/by-label/") + name, devRoot) == device) {
            // udev escapes blanks and other bytes as \xNN.
            QByteArray out;
            const QByteArray raw = name.toUtf8();
            for (qsizetype i = 0; i < raw.size(); ++i) {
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

} // namespace

QString unescapeMountField(const QString &field)
{
    // The kernel writes blank, tab, newline and backslash as \ooo.
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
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
    };
    QMap<QString, Candidate> byDevice; // keyed by device, collapsing bind mounts

    for (const MountEntry &e : parseMountinfo(sources.mountinfo)) {
        const bool remote = remoteFileSystems().contains(e.fsType);
        QString device;
        DriveType type = DriveType::Remote;
        if (!remote) {
            if (!e.source.startsWith(QLatin1String("/dev/")))
                continue;
            device = resolveDevice(e.source, sources.devRoot);
            const SysInfo sys = sysInfoFor(device, sources.sysfsRoot);
            if (!sys.isBlock)
                continue;
            type = typeFor(sys, e.fsType);
        } else {
            device = e.source;
        }
        Candidate &c = byDevice[device];
        if (c.mountPoints.isEmpty()) {
            c.volume.device = device;
            c.volume.type = type;
            c.volume.fsType = e.fsType;
            c.volume.mountPoint = e.mountPoint;
            c.rootIsSlash = e.root == QLatin1String("/");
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
        c.mountPoints.append(e.mountPoint);
    }

    // Devices and files that back swap.
    QStringList swapDevices, swapFiles;
    const auto swapLines = sources.swaps.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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
    }
    std::sort(list.begin(), list.end(), [](const Candidate &a, const Candidate &b) {
        return naturalLess(a.volume.device, b.volume.device);
    });

    VolumeTable table;
    QSet<QChar> used;
    auto take = [&](Volume v, QChar letter) {
        v.letter = letter;
        used.insert(letter);
        table.m_volumes.append(v);
    };
    for (const Candidate &c : list) {
        if (c.volume.mountPoint == QLatin1String("/"))
            take(c.volume, QLatin1Char('C'));
        else if (c.volume.device == QLatin1String("/dev/fd0"))
            take(c.volume, QLatin1Char('A'));
        else if (c.volume.device == QLatin1String("/dev/fd1"))
            take(c.volume, QLatin1Char('B'));
    }
    char next = 'D';
    for (const Candidate &c : list) {
        if (c.volume.mountPoint == QLatin1String("/") || c.volume.device == QLatin1String("/dev/fd0")
            || c.volume.device == QLatin1String("/dev/fd1"))
            continue;
        while (next <= 'Z' && used.contains(QLatin1Char(next)))
            ++next;
        if (next > 'Z')
            break; // no letters left
        take(c.volume, QLatin1Char(next++));
    }
    std::sort(table.m_volumes.begin(), table.m_volumes.end(),
              [](const Volume &a, const Volume &b) { return a.letter < b.letter; });

    if (sources.probeVolumes) {
        for (Volume &v : table.m_volumes) {
            if (v.type != DriveType::Remote) {
                const auto probe = linux_platform::probeBlockDevice(v.device.toStdString());
                if (probe.ok) {
                    v.label = QString::fromStdString(probe.label);
                    if (!probe.type.empty())
                        v.fsName = QString::fromStdString(probe.type);
                } else {
                    v.label = labelFromDiskByLabel(v.device, sources.devRoot);
                }
            }
            struct statvfs st {};
            if (::statvfs(QFile::encodeName(v.mountPoint).constData(), &st) == 0)
                v.size = int64_t(st.f_blocks) * int64_t(st.f_frsize);
        }
    }
    return table;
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
    s.probeVolumes = true;
    return fromSources(s);
}

} // namespace oblivo
