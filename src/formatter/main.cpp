// oblivo-format: the console formatter the format driver talks to. It takes the drive
// and options on its command line, asks its questions on standard output, reads the
// answers from standard input, reports "NN percent completed." rewritten in place, and
// ends with exit code 0 on success.
#include "engine/byte_size.h"
#include "formatter/block_device.h"
#include "formatter/format_request.h"
#include "formatter/old_metadata.h"
#include "platform/volume_table.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace oblivo;
using namespace oblivo::formatter;

namespace {

enum Exit { ExitOk = 0, ExitBadParameter = 1, ExitFatal = 4, ExitDeclined = 5 };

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
        const QByteArray bytes = QStringLiteral("%1 percent completed.\r").arg(value).toLocal8Bit();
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FormatRequest request;
    QString error;
    if (!parseFormatArguments(app.arguments().mid(1), &request, &error)) {
        fail(error);
        say(QStringLiteral("Usage: oblivo-format DRIVE: /FS:NTFS|FAT|FAT32|exFAT [/v:LABEL] [/q] [/x] [/y]"));
        return ExitBadParameter;
    }
    const QString driveSpec = QString(request.letter) + QLatin1Char(':');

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
    if (volume.system) {
        fail(QStringLiteral("The drive %1 holds the running system and cannot be formatted.").arg(driveSpec));
        return ExitFatal;
    }
    if (hasHolders(volume.device)) {
        fail(QStringLiteral("The drive %1 is in use by another device and cannot be formatted.").arg(driveSpec));
        return ExitFatal;
    }

    say(QStringLiteral("The type of the file system is %1.").arg(volume.fsName.toUpper()));
    if (!volume.label.isEmpty()) {
        QString answer;
        if (!ask(QStringLiteral("Enter current volume label for drive %1 ").arg(driveSpec), &answer))
            return ExitFatal;
        if (answer.trimmed().compare(volume.label.trimmed(), Qt::CaseInsensitive) != 0) {
            fail(QStringLiteral("An incorrect volume label was entered for this drive."));
            return ExitFatal;
        }
    }
    if (!request.noPrompt) {
        say(QStringLiteral("WARNING, ALL DATA ON %1 DISK")
                .arg(volume.type == DriveType::Removable ? QStringLiteral("REMOVABLE") : QStringLiteral("NON-REMOVABLE")));
        say(QStringLiteral("DRIVE %1 WILL BE LOST!").arg(driveSpec));
        QString answer;
        if (!ask(QStringLiteral("Proceed with Format (Y/N)? "), &answer)
            || !answer.trimmed().startsWith(QLatin1Char('Y'), Qt::CaseInsensitive))
            return ExitDeclined;
    }
    if (!request.labelGiven) {
        QString answer;
        if (!ask(QStringLiteral("Volume label (%1 characters, ENTER for none)? ").arg(maxLabelLength(request.fs)), &answer))
            return ExitFatal;
        const LabelCheck check = checkLabel(request.fs, answer.trimmed());
        if (!check.ok) {
            fail(QStringLiteral("Invalid volume label: %1.").arg(check.reason));
            return ExitBadParameter;
        }
        request.label = check.label;
    }

    // Only this drive's device, and only once nothing has it mounted.
    const QString mountPoint = volume.mountPoint;
    if (!request.forceDismount) {
        fail(QStringLiteral("The volume is in use (mounted at %1). Use /X to unmount it first.").arg(mountPoint));
        return ExitFatal;
    }
    say(QStringLiteral("Unmounting %1 from %2.").arg(driveSpec, mountPoint));
    if (!unmountAll(volume.device, &error)) {
        fail(error);
        return ExitFatal;
    }

    BlockDevice device;
    if (!device.open(volume.device, &error)) {
        fail(error);
        return ExitFatal;
    }
    const int64_t size = device.size();
    QList<Extent> toClear;
    if (request.quick) {
        const VolumeReader read = [&device](int64_t offset, void *buffer, int64_t length) {
            return ::pread(device.fd(), buffer, size_t(length), offset) == length;
        };
        const MetadataMap old = oldMetadataExtents(read, size, probeFileSystemType(volume.device));
        toClear = old.extents;
        say(QStringLiteral("Quick formatting %1").arg(FormatByteSize(size)));
    } else {
        toClear = {{0, size}};
        say(QStringLiteral("Formatting %1").arg(FormatByteSize(size)));
    }
    Percent percent;
    // Clearing is most of the work; making the file system is the rest.
    const bool zeroed = device.zero(toClear, [&percent](int64_t done, int64_t total) {
        percent.show(total > 0 ? int(done * 90 / total) : 90);
    }, &error);
    device.close();
    if (!zeroed) {
        say(QString());
        fail(error);
        return ExitFatal;
    }
    percent.finish();

    say(QStringLiteral("Creating file structures."));
    QString output;
    if (!makeFileSystem(request.fs, volume.device, size, request.label, &output)) {
        fail(QStringLiteral("The file system could not be made:"));
        for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            fail(QStringLiteral("  ") + line.trimmed());
        return ExitFatal;
    }
    const QString mountError = mountFileSystem(request.fs, volume.device, mountPoint);
    say(QStringLiteral("Format complete."));
    if (!mountError.isEmpty()) {
        say(QStringLiteral("The new file system is not mounted: %1.").arg(mountError));
        say(QStringLiteral("   %1 total disk space.").arg(FormatByteSize(size)));
        return ExitOk;
    }
    // The summary starts with blanks: a line that begins with a number reads as a percentage.
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(mountPoint).constData(), &vfs) == 0) {
        say(QStringLiteral("   %1 total disk space.").arg(FormatByteSize(int64_t(vfs.f_blocks) * int64_t(vfs.f_frsize))));
        say(QStringLiteral("   %1 are available.").arg(FormatByteSize(int64_t(vfs.f_bfree) * int64_t(vfs.f_frsize))));
    }
    if (!request.label.isEmpty())
        say(QStringLiteral("Volume label is %1.").arg(request.label));
    return ExitOk;
}
