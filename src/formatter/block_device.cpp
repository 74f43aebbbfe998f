/*
 * Linux helpers that the console formatter uses around a block device. They find the device's
 * mounts in /proc/self/mountinfo, detect stacked devices through /sys, find and run system tools
 * without a shell, and unmount the device until an exclusive open succeeds. BlockDevice holds a
 * descriptor opened with O_EXCL, which only succeeds once nothing has the device mounted, and uses
 * it to zero extents with periodic syncs. makeFileSystem and mountFileSystem then build and mount
 * the new file system, trying the kernel driver before a FUSE one.
 */
#include "formatter/block_device.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "platform/linux/fuse_mount.h"
#include "platform/volume_table.h"

namespace oblivo::formatter {

namespace {

QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

bool kernelHas(const QString &fsType)
{
    // Each line is either "nodev\t<type>" or "\t<type>", so the part after the last tab is the
    // type name.
    const auto lines = readText(QStringLiteral("/proc/filesystems")).split(QLatin1Char('\n'));
    for (const QString &line : lines)
        if (line.section(QLatin1Char('\t'), -1).trimmed() == fsType)
            return true;
    return false;
}

QStringList mountPointsOf(const QString &device, const QString &mountinfo)
{
    struct stat st {};
    QString wantedDev;
    // The device number lets a mount be matched even when mountinfo names the source by a
    // different path.
    if (::stat(QFile::encodeName(device).constData(), &st) == 0 && S_ISBLK(st.st_mode))
        wantedDev = QStringLiteral("%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
    const QString canonical = QFileInfo(device).canonicalFilePath();
    QStringList points;
    const auto lines = mountinfo.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const auto f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const qsizetype dash = f.indexOf(QStringLiteral("-"));
        // Mountinfo puts the mount point at field 4 and the device number at field 2, and puts the
        // source two fields after the "-" separator. Lines with fewer than six fields before the
        // separator, or with no source, are skipped.
        if (dash < 6 || dash + 2 >= f.size())
            continue;
        const QString source = unescapeMountField(f[dash + 2]);
        const bool sameSource = source == device
            || (!canonical.isEmpty() && QFileInfo(source).canonicalFilePath() == canonical);
        if (sameSource || (!wantedDev.isEmpty() && f[2] == wantedDev))
            points.append(unescapeMountField(f[4]));
    }
    points.removeDuplicates();
    // A longer path sorts first, so nested mounts come before their parents and can be unmounted
    // in that order.
    std::sort(points.begin(), points.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return points;
}

bool hasHolders(const QString &device)
{
    const QString name = QFileInfo(QFileInfo(device).canonicalFilePath()).fileName();
    QDir holders(QStringLiteral("/sys/class/block/%1/holders").arg(name));
    // Any entry at all, such as a device-mapper node, counts as a holder.
    return !holders.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty();
}

QString systemTool(const QString &name)
{
    // Only these fixed directories are searched, not PATH, and the first executable match wins.
    for (const char *dir : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
        const QString path = QString::fromLatin1(dir) + QLatin1Char('/') + name;
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return {};
}

int runTool(const QString &program, const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // The program gets 10 seconds to start and unlimited time to finish. A failure to start
    // reports Qt's error string instead of the program's output.
    if (!p.waitForStarted(10000) || !p.waitForFinished(-1)) {
        if (output)
            *output = p.errorString();
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    // A crash gives -1 even when an exit code is available.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool unmountAll(const QString &device, QString *error)
{
    // Mountinfo is read again each round, so mounts still listed after a round, or newly listed,
    // are tried again, up to three rounds.
    for (int round = 0; round < 3; ++round) {
        const QStringList points = mountPointsOf(device, readText(QStringLiteral("/proc/self/mountinfo")));
        if (points.isEmpty())
            break;
        for (const QString &mp : points) {
            bool done = false;
            for (int attempt = 0; attempt < 20 && !done; ++attempt) {
                // EINVAL and ENOENT mean the point is no longer a mount, so it counts as done. Any
                // other error is retried 20 times, 100 ms apart.
                if (::umount2(QFile::encodeName(mp).constData(), 0) == 0 || errno == EINVAL || errno == ENOENT)
                    done = true;
                else
                    QThread::msleep(100);
            }
            if (!done) {
                *error = QStringLiteral("The volume could not be unmounted from %1: %2")
                             .arg(mp, QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
        }
    }
    // A FUSE driver lets the device go only when its process has ended.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // O_EXCL on a block device fails while anything holds it, so this waits up to 100 × 100
        // ms, about 10 seconds.
        const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_EXCL | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        QThread::msleep(100);
    }
    *error = QStringLiteral("The volume is still in use after unmounting it.");
    return false;
}

BlockDevice::~BlockDevice()
{
    close();
}

bool BlockDevice::open(const QString &path, QString *error)
{
    // Exclusive opening makes the open fail while the device is mounted or held.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_EXCL | O_CLOEXEC);
    if (m_fd < 0) {
        *error = QStringLiteral("Cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    uint64_t bytes = 0;
    // The size ioctl doubles as the block-device check; on failure the descriptor is closed again.
    if (::ioctl(m_fd, BLKGETSIZE64, &bytes) != 0) {
        *error = QStringLiteral("%1 is not a block device.").arg(path);
        close();
        return false;
    }
    m_size = int64_t(bytes);
    return true;
}

void BlockDevice::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool BlockDevice::zero(const QList<Extent> &extents, const std::function<void(int64_t, int64_t)> &progress,
                       QString *error, const std::function<bool()> &stopped)
{
    // Writes go in 4 MiB pieces, so a 10 MiB extent takes 4, 4 and 2 MiB, with a sync after about
    // every 64 MiB.
    constexpr int64_t kBlock = 4 << 20;
    constexpr int64_t kFlushEvery = 64 << 20;
    std::vector<char> zeros(kBlock, 0);
    int64_t total = 0, done = 0, unflushed = 0;
    for (const Extent &e : extents)
        total += e.length;
    progress(0, total);
    for (const Extent &e : extents) {
        for (int64_t pos = e.offset; pos < e.offset + e.length;) {
            // On a stop, what was written is still synced. The cleared error tells a stop apart
            // from a failure.
            if (stopped && stopped()) {
                ::fdatasync(m_fd);
                error->clear();
                return false;
            }
            const int64_t n = std::min(kBlock, e.offset + e.length - pos);
            const ssize_t w = ::pwrite(m_fd, zeros.data(), size_t(n), pos);
            if (w <= 0) {
                // An interrupted write is retried at the same position, and a zero-byte write is
                // reported as EIO.
                if (w < 0 && errno == EINTR)
                    continue;
                *error = QStringLiteral("Write error at byte %1: %2")
                             .arg(pos).arg(QString::fromLocal8Bit(std::strerror(w < 0 ? errno : EIO)));
                return false;
            }
            pos += w;
            done += w;
            unflushed += w;
            if (unflushed >= kFlushEvery) {
                ::fdatasync(m_fd);
                unflushed = 0;
            }
            progress(done, total);
        }
    }
    // Only this final sync can fail the zeroing; the periodic ones are not checked.
    if (::fdatasync(m_fd) != 0) {
        *error = QStringLiteral("The device did not take the writes: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Nothing of the old contents may linger in the page cache either.
    ::ioctl(m_fd, BLKFLSBUF, 0);
    return true;
}

bool makeFileSystem(FileSystem fs, const QString &device, int64_t size, const QString &label, QString *output)
{
    const fs::MkfsCommand command = fs::mkfsCommand(fs, size, label, device);
    const QString path = systemTool(command.tool);
    if (path.isEmpty()) {
        *output = command.tool + QStringLiteral(" is not installed.");
        return false;
    }
    // Success means exit code 0. A tool that cannot start or that crashes gives -1 and so fails.
    return runTool(path, command.args, output) == 0;
}

QString mountFileSystem(FileSystem fs, const QString &device, const QString &mountPoint)
{
    const QByteArray dev = QFile::encodeName(device), mp = QFile::encodeName(mountPoint);
    QString kernelType;
    switch (fs) {
    case FileSystem::Ntfs: kernelType = QStringLiteral("ntfs3"); break;
    case FileSystem::Exfat: kernelType = QStringLiteral("exfat"); break;
    case FileSystem::Fat:
    case FileSystem::Fat32: kernelType = QStringLiteral("vfat"); break;
    }
    // The kernel's type is ntfs3, but the FUSE driver is looked up as "ntfs".
    const QString fuseTool = linux_platform::fuseDriverFor(kernelType == QLatin1String("ntfs3") ? QStringLiteral("ntfs") : kernelType);
    // The kernel mount is tried only when /proc/filesystems lists the type; if it is missing or
    // the mount fails, the FUSE driver is used instead.
    if (kernelHas(kernelType) && ::mount(dev.constData(), mp.constData(), kernelType.toLatin1().constData(), 0, nullptr) == 0)
        return {};
    const QString tool = fuseTool.isEmpty() ? QString() : systemTool(fuseTool);
    if (tool.isEmpty())
        return QStringLiteral("this system has no driver for %1").arg(fileSystemName(fs));
    QString out;
    if (runTool(tool, linux_platform::fuseMountArguments(fuseTool, device, mountPoint), &out) != 0)
        return out.trimmed().isEmpty() ? fuseTool + QStringLiteral(" failed") : out.trimmed();
    return {};
}

} // namespace oblivo::formatter
