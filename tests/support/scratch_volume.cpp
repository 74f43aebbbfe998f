/*
 * Builds a throwaway volume for tests, which needs root: either a tmpfs mount, or an image file in
 * a temporary directory that may be attached to a loop device, formatted with the mkfs tool of its
 * file system and mounted, through FUSE for NTFS, exFAT and FAT. unavailableReason lets a test
 * check beforehand whether the chosen options can work here. The constructor runs the steps in
 * order and stops at the first failure, leaving its message in m_error. run() starts every
 * external tool. The destructor calls detach(), which unmounts first and then frees the loop
 * device.
 */
#include "scratch_volume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <unistd.h>

namespace oblivo::test {

namespace {

// Empty for Tmpfs and None, which need no mkfs; the three FAT variants share mkfs.fat, which the
// constructor tells apart with -F.
QString mkfsTool(ScratchFs fs)
{
    switch (fs) {
    case ScratchFs::Ext4: return QStringLiteral("mkfs.ext4");
    case ScratchFs::Ntfs: return QStringLiteral("mkntfs");
    case ScratchFs::Exfat: return QStringLiteral("mkfs.exfat");
    case ScratchFs::Fat12:
    case ScratchFs::Fat16:
    case ScratchFs::Fat32: return QStringLiteral("mkfs.fat");
    case ScratchFs::Tmpfs:
    case ScratchFs::None: break;
    }
    return {};
}

// Falls back to /usr/sbin and /sbin, since the admin tools may not be on PATH.
QString findTool(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

} // namespace

// Returns the exit code, or -1 when the tool is not found, does not start within 10 s, times out
// or crashes. output receives stdout and stderr merged, or a message saying why the tool did not
// run.
int ScratchVolume::run(const QString &program, const QStringList &args, QString *output, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A path starting with "/" is used as it stands, without a search.
    const QString path = program.startsWith(QLatin1Char('/')) ? program : findTool(program);
    if (path.isEmpty()) {
        if (output)
            *output = program + QStringLiteral(": not found");
        return -1;
    }
    p.start(path, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        if (output)
            *output = program + QStringLiteral(": did not run: ") + p.errorString();
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Returns an empty string when the options can be built here. The checks run in this order: root,
// loop device support, the mkfs tool, then the mount driver.
QString ScratchVolume::unavailableReason(const ScratchOptions &o)
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root (loop devices, mount)");
    // tmpfs and images that are not attached need no loop device.
    if (o.fs != ScratchFs::Tmpfs && o.attach && !QFile::exists(QStringLiteral("/dev/loop-control")))
        return QStringLiteral("no loop device support here");
    const QString tool = mkfsTool(o.fs);
    if (!tool.isEmpty() && findTool(tool).isEmpty())
        return tool + QStringLiteral(" is not installed");
    // Mount drivers only matter when an attached device is going to be mounted.
    if (o.mount && o.attach) {
        switch (o.fs) {
        case ScratchFs::Ntfs:
            if (findTool(QStringLiteral("ntfs-3g")).isEmpty() || !QFile::exists(QStringLiteral("/dev/fuse")))
                return QStringLiteral("ntfs-3g or /dev/fuse missing");
            break;
        case ScratchFs::Exfat:
            if (findTool(QStringLiteral("mount.exfat-fuse")).isEmpty() || !QFile::exists(QStringLiteral("/dev/fuse")))
                return QStringLiteral("exfat-fuse or /dev/fuse missing");
            break;
        case ScratchFs::Fat12:
        case ScratchFs::Fat16:
        case ScratchFs::Fat32:
            // No vfat driver in the kernel here: FAT goes through FUSE.
            if (findTool(QStringLiteral("fusefat")).isEmpty() || !QFile::exists(QStringLiteral("/dev/fuse")))
                return QStringLiteral("fusefat or /dev/fuse missing");
            break;
        default:
            break;
        }
    }
    return {};
}

ScratchVolume::ScratchVolume(const ScratchOptions &options) : m_options(options)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no scratch directory");
        return;
    }
    m_mountPoint = m_dir.filePath(QStringLiteral("mnt"));
    QDir().mkpath(m_mountPoint);
    QString out;
    if (options.fs == ScratchFs::Tmpfs) {
        // options.size goes into tmpfs's size= option as a plain number.
        if (run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=%1").arg(options.size), QStringLiteral("tmpfs"),
                                          m_mountPoint}, &out) != 0)
            m_error = QStringLiteral("mount tmpfs: ") + out;
        else
            m_mounted = true;
        return;
    }

    m_image = m_dir.filePath(QStringLiteral("volume.img"));
    {
        QFile f(m_image);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(options.size)) {
            m_error = QStringLiteral("cannot create image");
            return;
        }
    }
    if (options.attach) {
        // --show prints the device path that was allocated, which becomes m_device once trimmed.
        if (run(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), m_image}, &out) != 0) {
            m_error = QStringLiteral("losetup: ") + out;
            return;
        }
        m_device = out.trimmed();
    }
    // Without a loop device, mkfs formats the image file itself.
    const QString target = m_device.isEmpty() ? m_image : m_device;

    QStringList args;
    switch (options.fs) {
    case ScratchFs::Ext4:
        args << QStringLiteral("-q") << QStringLiteral("-F");
        if (!options.label.isEmpty())
            args << QStringLiteral("-L") << options.label;
        break;
    case ScratchFs::Ntfs:
        args << QStringLiteral("-Q") << QStringLiteral("-F");
        if (!options.label.isEmpty())
            args << QStringLiteral("-L") << options.label;
        break;
    case ScratchFs::Exfat:
        if (!options.label.isEmpty())
            args << QStringLiteral("-L") << options.label;
        break;
    case ScratchFs::Fat12:
    case ScratchFs::Fat16:
    case ScratchFs::Fat32:
        args << QStringLiteral("-F")
             << (options.fs == ScratchFs::Fat12 ? QStringLiteral("12")
                 : options.fs == ScratchFs::Fat16 ? QStringLiteral("16") : QStringLiteral("32"));
        if (!options.label.isEmpty())
            args << QStringLiteral("-n") << options.label;
        break;
    default:
        break;
    }
    if (options.fs != ScratchFs::None) {
        // The caller's mkfsArgs come after the defaults above and before the target.
        args << options.mkfsArgs << target;
        if (run(mkfsTool(options.fs), args, &out) != 0) {
            m_error = mkfsTool(options.fs) + QStringLiteral(": ") + out;
            return;
        }
    }
    // Mounting uses m_device, so it is only tried when the image was attached.
    if (options.mount && options.attach && options.fs != ScratchFs::None && !mount())
        return;
}

// Returns at once when already mounted; on failure it sets m_error and m_mounted stays false.
bool ScratchVolume::mount()
{
    if (m_mounted)
        return true;
    QString out;
    int rc = -1;
    switch (m_options.fs) {
    case ScratchFs::Ext4:
        rc = run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("ext4"), m_device, m_mountPoint}, &out);
        break;
    case ScratchFs::Ntfs:
        rc = run(QStringLiteral("ntfs-3g"), {m_device, m_mountPoint}, &out);
        break;
    case ScratchFs::Exfat:
        rc = run(QStringLiteral("mount.exfat-fuse"), {m_device, m_mountPoint}, &out);
        break;
    case ScratchFs::Fat12:
    case ScratchFs::Fat16:
    case ScratchFs::Fat32:
        // Writable, and with the device as the mount's source, as Oblivo mounts it.
        rc = run(QStringLiteral("fusefat"), {m_device, m_mountPoint, QStringLiteral("-o"),
                                             QStringLiteral("rw+,big_writes,fsname=") + m_device}, &out);
        break;
    default:
        out = QStringLiteral("cannot mount this file system here");
        break;
    }
    if (rc != 0) {
        m_error = QStringLiteral("mount: ") + out;
        return false;
    }
    m_mounted = true;
    return true;
}

bool ScratchVolume::unmount()
{
    if (!m_mounted)
        return true;
    QString out;
    ::sync();
    // After sync, umount is tried up to 20 times, 100 ms apart, about 2 s in all, in case the
    // mount is still busy.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (run(QStringLiteral("umount"), {m_mountPoint}, &out) == 0) {
            m_mounted = false;
            return true;
        }
        QThread::msleep(100);
    }
    // Last resort so that the loop device can still be detached.
    if (run(QStringLiteral("umount"), {QStringLiteral("-l"), m_mountPoint}, &out) == 0)
        m_mounted = false;
    return !m_mounted;
}

bool ScratchVolume::detach()
{
    // The result of unmount is not checked; losetup -d is then tried up to 20 times, 100 ms apart.
    unmount();
    if (m_device.isEmpty())
        return true;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_device}) == 0) {
            // Forget it: the number may soon belong to somebody else's loop device.
            m_device.clear();
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

ScratchVolume::~ScratchVolume()
{
    detach();
}

// Turning off lazy inode table and journal init makes mkfs.ext4 write them at once, so the kernel
// does not write them later in the background.
ScratchOptions quietExt4(const QString &label, int64_t size, bool mount)
{
    ScratchOptions o;
    o.fs = ScratchFs::Ext4;
    o.size = size;
    o.label = label;
    o.mount = mount;
    o.mkfsArgs = {QStringLiteral("-E"), QStringLiteral("lazy_itable_init=0,lazy_journal_init=0")};
    return o;
}

} // namespace oblivo::test
