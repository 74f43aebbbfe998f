/*
 * Keeps a mounted volume from changing while its raw device is read, and puts it back afterwards.
 * hold() finds each mount of the device in /proc/self/mountinfo and flushes it. It then either
 * remounts a kernel file system read-only, or, for a FUSE file system, unmounts every mount point.
 * restore(), also run by the destructor, undoes whichever was done: it remounts read-write, or
 * starts the FUSE driver again and re-binds the other mount points. The device, its mounts, the
 * mode and the probed type are kept between the two calls.
 */
#include "verify/consistent_volume.h"

#include "platform/linux/fuse_mount.h"
#include "platform/volume_table.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace oblivo {

namespace {

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString liveMountinfo()
{
    return readText(QStringLiteral("/proc/self/mountinfo"));
}

// Searches sbin before bin, and the first executable found wins. An empty result makes runTool()
// report the tool as not installed.
QString systemTool(const QString &name)
{
    for (const char *dir : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
        const QString path = QString::fromLatin1(dir) + QLatin1Char('/') + name;
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return {};
}

// Runs a system tool by absolute path with an argument list; empty on success.
QString runTool(const QString &name, const QStringList &args)
{
    const QString path = systemTool(name);
    if (path.isEmpty())
        return name + QStringLiteral(" is not installed");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(path, args);
    // Allows up to 10 s to start and 120 s to finish.
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000))
        return name + QStringLiteral(" did not run: ") + p.errorString();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // With the channels merged, the tool's own output becomes the error text. A silent failure
        // gives "<name> failed".
        const QString out = QString::fromLocal8Bit(p.readAll()).trimmed();
        return out.isEmpty() ? name + QStringLiteral(" failed") : out;
    }
    return {};
}

// The file system on an unmounted device as the prober names it.
QString probeType(const QString &device)
{
    // -p probes the superblock directly instead of using the cache, and "-o value -s TYPE" prints
    // only the type. The result is empty when blkid is absent or prints nothing.
    const QString blkid = systemTool(QStringLiteral("blkid"));
    if (blkid.isEmpty())
        return {};
    QProcess p;
    p.start(blkid, {QStringLiteral("-p"), QStringLiteral("-o"), QStringLiteral("value"), QStringLiteral("-s"),
                    QStringLiteral("TYPE"), device});
    p.waitForFinished(30000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// Options a FUSE helper understands from the per-mount flags.
QStringList fuseOptions(const ConsistentVolume::Mount &m)
{
    // Only these flags are carried over to the FUSE helper, and each one is kept only once.
    QStringList keep;
    for (const QString &o : m.mountOptions)
        if (o == QLatin1String("ro") || o == QLatin1String("nosuid") || o == QLatin1String("nodev")
            || o == QLatin1String("noexec") || o == QLatin1String("noatime"))
            keep << o;
    for (const QString &o : m.superOptions)
        if (o == QLatin1String("allow_other") || o == QLatin1String("default_permissions"))
            keep << o;
    keep.removeDuplicates();
    return keep;
}

bool waitUntilFree(const QString &device)
{
    // A FUSE driver lets the device go only when its process has ended.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // On Linux, an O_EXCL open of a block device fails while the device is held. The check
        // retries up to 100 times, 100 ms apart, about 10 s in all.
        const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_EXCL | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

void syncMount(const QString &mountPoint)
{
    // Flushes the file system's pending writes before its mode changes or its device is read. A
    // mount point that cannot be opened is skipped.
    const int fd = ::open(QFile::encodeName(mountPoint).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

} // namespace

bool ConsistentVolume::Mount::readOnly() const
{
    return mountOptions.contains(QStringLiteral("ro"));
}

QList<ConsistentVolume::Mount> ConsistentVolume::mountsOf(const QString &device, const QString &mountinfo)
{
    // The device's major:minor is computed so it can be compared with the third mountinfo field.
    struct stat st {};
    QString wantedDev;
    if (::stat(QFile::encodeName(device).constData(), &st) == 0 && S_ISBLK(st.st_mode))
        wantedDev = QStringLiteral("%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
    const QString canonical = QFileInfo(device).canonicalFilePath();
    QList<Mount> mounts;
    for (const QString &line : mountinfo.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const qsizetype dash = f.indexOf(QStringLiteral("-"));
        // Lines are skipped unless they have at least the six fixed fields before the "-"
        // separator and the type, source and super options after it.
        if (dash < 6 || dash + 3 >= f.size())
            continue;
        const QString source = unescapeMountField(f[dash + 2]);
        // A mount matches by the same path, the same canonical path (e.g. through a symlink), or
        // the same major:minor.
        const bool same = source == device || (!canonical.isEmpty() && QFileInfo(source).canonicalFilePath() == canonical)
            || (!wantedDev.isEmpty() && f[2] == wantedDev);
        if (!same)
            continue;
        // Passes the mount point, file-system type, source, per-mount options and super options,
        // each split on commas where needed.
        mounts.append(Mount{unescapeMountField(f[4]), f[dash + 1], source, f[5].split(QLatin1Char(',')),
                            f[dash + 3].split(QLatin1Char(','))});
    }
    return mounts;
}

ConsistentVolume::~ConsistentVolume()
{
    restore();
}

QString ConsistentVolume::hold(const QString &device)
{
    m_device = device;
    m_mounts = mountsOf(device, liveMountinfo());
    if (m_mounts.isEmpty()) {
        // An unmounted device needs no holding, and the mode stays None.
        m_action = QStringLiteral("not mounted");
        return {};
    }
    for (const Mount &m : m_mounts)
        syncMount(m.mountPoint);
    // The handling is chosen from the first mount's type.
    const bool fuse = m_mounts.first().fsType.startsWith(QLatin1String("fuse"));
    if (!fuse) {
        // Already read-only: the mode stays None, so restore() will change nothing.
        if (m_mounts.first().readOnly()) {
            m_action = QStringLiteral("already read-only");
            return {};
        }
        const QString error = runTool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"),
                                                                m_mounts.first().mountPoint});
        if (!error.isEmpty())
            return QStringLiteral("The volume could not be made read-only for reading: ") + error;
        m_mode = Mode::Remounted;
        m_action = QStringLiteral("remounted read-only");
        return {};
    }
    // The driver is looked up from the probed type. If none is known the volume is refused rather
    // than unmounted, since it could not be mounted again.
    m_probedType = probeType(device);
    if (linux_platform::fuseDriverFor(m_probedType).isEmpty())
        return QStringLiteral("The volume's driver (%1) cannot be mounted again afterwards, so it is not unmounted")
            .arg(m_mounts.first().fsType);
    // Binds first, deepest paths before the ones they sit in.
    for (qsizetype i = m_mounts.size() - 1; i >= 0; --i) {
        const QByteArray mp = QFile::encodeName(m_mounts[i].mountPoint);
        bool done = false;
        for (int attempt = 0; attempt < 20 && !done; ++attempt) {
            // EINVAL or ENOENT counts as already gone. Busy mounts are retried up to 20 times, 100
            // ms apart.
            done = ::umount2(mp.constData(), 0) == 0 || errno == EINVAL || errno == ENOENT;
            if (!done)
                QThread::msleep(100);
        }
        if (!done) {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            // The mode is set before restore() so that the mount points already unmounted get
            // mounted again.
            m_mode = Mode::Unmounted;
            restore();
            return QStringLiteral("The volume could not be unmounted from %1 for reading: %2")
                .arg(m_mounts[i].mountPoint, why);
        }
    }
    m_mode = Mode::Unmounted;
    m_action = QStringLiteral("unmounted");
    // The FUSE driver's process has to end before the device is free for reading.
    if (!waitUntilFree(device)) {
        restore();
        return QStringLiteral("The volume is still in use after unmounting it.");
    }
    return {};
}

QString ConsistentVolume::restore()
{
    // The mode is cleared first, so a later call, e.g. from the destructor, does nothing.
    const Mode mode = m_mode;
    m_mode = Mode::None;
    if (mode == Mode::Remounted)
        return runTool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,rw"),
                                                 m_mounts.first().mountPoint});
    if (mode != Mode::Unmounted)
        return {};
    const QString current = liveMountinfo();
    const Mount &first = m_mounts.first();
    // The driver is started only when the device is no longer mounted anywhere, so a mount that is
    // still present is not duplicated.
    if (mountsOf(m_device, current).isEmpty()) {
        const QString driver = linux_platform::fuseDriverFor(m_probedType);
        const QStringList args = linux_platform::fuseMountArguments(driver, m_device, first.mountPoint, fuseOptions(first));
        if (const QString error = runTool(driver, args); !error.isEmpty())
            return QStringLiteral("The volume could not be mounted again at %1: %2").arg(first.mountPoint, error);
    }
    // The first mount point is served by the driver; every other one is bind-mounted from it.
    for (qsizetype i = 1; i < m_mounts.size(); ++i) {
        const QString error = runTool(QStringLiteral("mount"), {QStringLiteral("--bind"), first.mountPoint,
                                                                m_mounts[i].mountPoint});
        if (!error.isEmpty())
            return QStringLiteral("The volume could not be mounted again at %1: %2").arg(m_mounts[i].mountPoint, error);
    }
    return {};
}

} // namespace oblivo
