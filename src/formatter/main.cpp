// oblivo-format: the console formatter the format driver talks to. It takes the drive
// and options on its command line, asks its questions on standard output, reads the
// answers from standard input, reports "NN percent completed." rewritten in place, and
// ends with exit code 0 on success.
#include "base/byte_size.h"
#include "formatter/block_device.h"
#include "formatter/format_request.h"
#include "formatter/old_metadata.h"
#include "formatter/protocol.h"
#include "fs/fat/fat_boot.h"
#include "formatter/remount.h"
#include "platform/letter_store.h"
#include "platform/linux/blkid_probe.h"
#include "platform/pinned_volume.h"
#include "platform/volume_refusal.h"
#include "platform/volume_table.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace oblivo;
using namespace oblivo::formatter;

namespace {

using namespace formatter_protocol;

// Set by SIGTERM, SIGINT and SIGHUP: the driver's Stop and Close, Ctrl+C on a terminal.
volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void onStopSignal(int)
{
    g_stopRequested = 1;
}

bool stopRequested()
{
    return g_stopRequested != 0;
}

void say(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void fail(const QString &text)
{
    say(text);
}

// A question without its line end; the answer is the next input line.
bool ask(const QString &prompt, QString *answer)
{
    const QByteArray bytes = prompt.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    std::string line;
    if (!std::getline(std::cin, line))
        return false;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    *answer = QString::fromLocal8Bit(line.c_str());
    // Echo the answer as a terminal would, so the next message starts its own line.
    say(*answer);
    return true;
}

class Percent {
public:
    void show(int value)
    {
        if (value == m_last)
            return;
        m_last = value;
        const QByteArray bytes = QString::fromLatin1(kProgressLine).arg(value).toLocal8Bit();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    }
    void finish()
    {
        show(100);
        say(QString());
    }

private:
    int m_last = -1;
};

QString readMountinfo()
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Only the volume that was chosen: the open device must be the pinned one.
QString checkOpenDevice(const BlockDevice &device, const Volume &volume, const PinnedVolume &pin)
{
    struct stat st {};
    if (::fstat(device.fd(), &st) != 0 || quint64(st.st_rdev) != volume.deviceNumber)
        return pin.refusalText();
    if (pin.isSet()) {
        if (pin.deviceSize > 0 && device.size() != pin.deviceSize)
            return pin.refusalText();
        const auto probe = linux_platform::probeBlockDevice(volume.device.toStdString());
        if (QString::fromStdString(probe.uuid) != pin.uuid)
            return pin.refusalText();
    }
    return {};
}

// A file system that is made: its letter goes with its new identity.
void keepLetter(QChar letter, const QString &device)
{
    const auto probe = linux_platform::probeBlockDevice(device.toStdString());
    if (probe.uuid.empty())
        return;
    const QString identity = QStringLiteral("fs:") + QString::fromStdString(probe.uuid);
    withLetterStore(VolumeTable::defaultLetterStore(), [&](LetterStore &store) {
        store.bind(letter, identity, QDateTime::currentSecsSinceEpoch());
    });
}

// The space of a freshly made FAT volume, from its boot sector: every data cluster is
// free but the FAT32 root directory's one.
void freshFatSpace(const QString &device, int64_t *total, int64_t *available)
{
    QFile f(device);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray sector = f.read(512);
    const auto boot = fs::fat::parse(fs::ByteView(sector.constData(), size_t(sector.size())));
    if (!boot)
        return;
    *total = int64_t(boot->dataClusters) * boot->clusterBytes;
    *available = *total - (boot->fat32 ? boot->clusterBytes : 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    FormatRequest request;
    PinnedVolume pin;
    QString error;
    QStringList args = app.arguments().mid(1);
    if (!PinnedVolume::takeFormatterArguments(args, &pin, &error) || !parseFormatArguments(args, &request, &error)) {
        fail(error);
        say(QStringLiteral("Usage: oblivo-format DRIVE: /FS:NTFS|FAT|FAT32|exFAT [/v:LABEL] [/q] [/x] [/y]\n"
                           "                    [/dev:DEVICE /devno:MAJOR:MINOR /uuid:UUID /size:BYTES /mount:PATH]"));
        return ExitBadParameter;
    }
    const QString driveSpec = QString(request.letter) + QLatin1Char(':');
    if (pin.isSet())
        pin.letter = request.letter;

    if (request.labelGiven) {
        const LabelCheck check = checkLabel(request.fs, request.label);
        if (!check.ok) {
            fail(QStringLiteral("Invalid volume label: %1.").arg(check.reason));
            return ExitBadParameter;
        }
        request.label = check.label;
    }

    if (::geteuid() != 0) {
        fail(QStringLiteral("Formatting needs administrator rights (root)."));
        return ExitFatal;
    }

    const VolumeTable table = VolumeTable::live();
    const Volume *found = table.byLetter(request.letter);
    if (pin.isSet()) {
        const QString mismatch = pin.mismatch(found);
        if (!mismatch.isEmpty()) {
            fail(mismatch);
            return ExitFatal;
        }
    }
    if (!found) {
        fail(QStringLiteral("The drive %1 does not exist or is not mounted.").arg(driveSpec));
        return ExitFatal;
    }
    const Volume volume = *found;
    struct stat st {};
    if (volume.type == DriveType::Remote || volume.type == DriveType::CdRom
        || ::stat(QFile::encodeName(volume.device).constData(), &st) != 0 || !S_ISBLK(st.st_mode)) {
        fail(QStringLiteral("The drive %1 cannot be formatted: it is not a local disk volume.").arg(driveSpec));
        return ExitFatal;
    }
    const QString refusal = refusalReason(volume, table, liveRefusalSources());
    if (!refusal.isEmpty()) {
        fail(QStringLiteral("The drive %1 cannot be formatted: %2.").arg(driveSpec, refusal));
        return ExitFatal;
    }

    say(QStringLiteral("The type of the file system is %1.").arg(volume.fsName.toUpper()));
    if (!volume.label.isEmpty()) {
        QString answer;
        if (!ask(QString::fromLatin1(kCurrentLabelPrompt).arg(driveSpec), &answer))
            return ExitFatal;
        if (!labelsMatch(volume.fsName, answer, volume.label)) {
            fail(QStringLiteral("An incorrect volume label was entered for this drive."));
            return ExitFatal;
        }
    }
    if (!request.noPrompt) {
        say(QStringLiteral("WARNING, ALL DATA ON %1 DISK")
                .arg(volume.type == DriveType::Removable ? QStringLiteral("REMOVABLE") : QStringLiteral("NON-REMOVABLE")));
        say(QStringLiteral("DRIVE %1 WILL BE LOST!").arg(driveSpec));
        QString answer;
        if (!ask(QString::fromLatin1(kProceedPrompt), &answer)
            || !answer.trimmed().startsWith(QLatin1Char('Y'), Qt::CaseInsensitive))
            return ExitDeclined;
    }
    if (!request.labelGiven) {
        QString answer;
        if (!ask(QString::fromLatin1(kNewLabelPrompt).arg(maxLabelLength(request.fs)), &answer))
            return ExitFatal;
        const LabelCheck check = checkLabel(request.fs, answer.trimmed());
        if (!check.ok) {
            fail(QStringLiteral("Invalid volume label: %1.").arg(check.reason));
            return ExitBadParameter;
        }
        request.label = check.label;
    }

    const QString mountPoint = volume.mountPoint;
    if (!request.forceDismount) {
        fail(QStringLiteral("The volume is in use (mounted at %1). Use /X to unmount it first.").arg(mountPoint));
        return ExitFatal;
    }
    // What a quick format clears is read before anything is unmounted, so that a volume
    // we cannot make sense of is refused while it is still whole.
    QList<Extent> toClear;
    if (request.quick) {
        const int readFd = ::open(QFile::encodeName(volume.device).constData(), O_RDONLY | O_CLOEXEC);
        if (readFd < 0) {
            fail(QStringLiteral("Cannot read %1.").arg(volume.device));
            return ExitFatal;
        }
        const VolumeReader read = [readFd](int64_t offset, void *buffer, int64_t length) {
            return ::pread(readFd, buffer, size_t(length), offset) == length;
        };
        const int64_t readSize = volume.deviceSize > 0 ? volume.deviceSize : int64_t(::lseek(readFd, 0, SEEK_END));
        toClear = oldMetadataExtents(read, readSize, probeFileSystemType(volume.device)).extents;
        ::close(readFd);
    }

    if (stopRequested()) {
        fail(QStringLiteral("Formatting was stopped; nothing was changed."));
        return ExitFatal;
    }
    say(QStringLiteral("Unmounting %1 from %2.").arg(driveSpec, mountPoint));
    if (!unmountAll(volume.device, &error)) {
        fail(error);
        // Whatever did come off goes back where it was.
        if (mountPointsOf(volume.device, readMountinfo()).isEmpty() && mountAgain(volume.device, mountPoint, volume.fsName).isEmpty())
            say(QStringLiteral("The volume was mounted again at %1; nothing was written.").arg(mountPoint));
        return ExitFatal;
    }
    // From here to the end of the format nobody else can open the device exclusively,
    // so nothing can mount it; the file system tool takes the claim over from us.
    BlockDevice device;
    QString mismatch;
    if (!device.open(volume.device, &error) || !(mismatch = checkOpenDevice(device, volume, pin)).isEmpty()) {
        device.close();
        fail(mismatch.isEmpty() ? error : mismatch);
        const QString again = mountAgain(volume.device, mountPoint, volume.fsName);
        if (again.isEmpty())
            say(QStringLiteral("The volume was mounted again at %1; nothing was written.").arg(mountPoint));
        else
            say(QStringLiteral("The volume could not be mounted again: %1. Nothing was written.").arg(again));
        return ExitFatal;
    }
    const int64_t size = device.size();
    if (request.quick) {
        say(QStringLiteral("Quick formatting %1").arg(FormatByteSize(size)));
    } else {
        toClear = {{0, size}};
        say(QStringLiteral("Formatting %1").arg(FormatByteSize(size)));
    }
    Percent percent;
    // Clearing is most of the work; making the file system is the rest.
    const bool zeroed = device.zero(toClear, [&percent](int64_t done, int64_t total) {
        percent.show(total > 0 ? int(done * 90 / total) : 90);
    }, &error, stopRequested);
    device.close();
    const bool stoppedWhileClearing = !zeroed && error.isEmpty();
    if (!zeroed && !stoppedWhileClearing) {
        say(QString());
        fail(error);
        fail(QStringLiteral("The drive %1 was partly cleared and now needs formatting.").arg(driveSpec));
        return ExitFatal;
    }
    if (stoppedWhileClearing) {
        // The old file system is partly gone: the drive gets an empty new one, so that it
        // stays usable, and the stop is reported as such.
        say(QString());
        say(QStringLiteral("Formatting was stopped: drive %1 gets an empty file system so that it stays usable.").arg(driveSpec));
    } else {
        percent.finish();
    }

    say(QStringLiteral("Creating file structures."));
    QString output;
    if (!makeFileSystem(request.fs, volume.device, size, request.label, &output)) {
        fail(QStringLiteral("The file system could not be made:"));
        for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            fail(QStringLiteral("  ") + line.trimmed());
        fail(QStringLiteral("The drive %1 was cleared and now needs formatting.").arg(driveSpec));
        return ExitFatal;
    }
    if (request.fs == FileSystem::Ntfs) {
        if (const QString serialError = giveNtfsFreshSerial(volume.device); !serialError.isEmpty())
            say(QStringLiteral("The new volume keeps the serial mkntfs gave it: %1.").arg(serialError));
    }
    keepLetter(request.letter, volume.device);
    const QString mountError = mountFileSystem(request.fs, volume.device, mountPoint);
    if (stoppedWhileClearing) {
        if (mountError.isEmpty())
            say(QStringLiteral("Drive %1 has an empty %2 file system, mounted at %3; it was not wiped.")
                    .arg(driveSpec, fileSystemName(request.fs), mountPoint));
        else
            say(QStringLiteral("Drive %1 has an empty %2 file system; it is not mounted: %3.")
                    .arg(driveSpec, fileSystemName(request.fs), mountError));
        return ExitFatal;
    }
    say(QString::fromLatin1(kCompleteLine));
    if (!mountError.isEmpty()) {
        say(QStringLiteral("The new file system is not mounted: %1.").arg(mountError));
        say(QStringLiteral("   %1 total disk space.").arg(FormatByteSize(size)));
        return ExitOk;
    }
    // The summary starts with blanks: a line that begins with a number reads as a percentage.
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(mountPoint).constData(), &vfs) == 0) {
        int64_t total = int64_t(vfs.f_blocks) * int64_t(vfs.f_frsize);
        int64_t available = int64_t(vfs.f_bfree) * int64_t(vfs.f_frsize);
        if (total == 0)
            freshFatSpace(volume.device, &total, &available); // a driver that reports nothing
        say(QStringLiteral("   %1 total disk space.").arg(FormatByteSize(total)));
        say(QStringLiteral("   %1 are available.").arg(FormatByteSize(available)));
    }
    if (!request.label.isEmpty())
        say(QStringLiteral("Volume label is %1.").arg(request.label));
    return ExitOk;
}
