#include "app/format_driver.h"
#include "app/spl_str.h"
#include "cli/cli_command.h"
#include "cli/console_terminal.h"
#include "cli/console_wipe_display.h"
#include "engine/erase_methods.h"
#include "engine/wiper.h"
#include "platform/volume_table.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>

namespace oblivo::cli {
namespace {

ConsoleWipeDisplay *g_wipeDisplay = nullptr;
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onWipeInterrupt(int)
{
    g_interrupted = 1;
    if (g_wipeDisplay)
        g_wipeDisplay->requestStop();
}

bool takeValue(const QStringList &args, int &i, const QString &name, QString *value)
{
    const QString &a = args[i];
    if (a.startsWith(name + QLatin1Char('='))) {
        *value = a.mid(name.size() + 1);
        return true;
    }
    if (a == name && i + 1 < args.size()) {
        *value = args[++i];
        return true;
    }
    return false;
}

int runWipe(const QStringList &args)
{
    QString drive, fs, label, methodText;
    bool quick = false, yes = false, labelGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--quick"))
            quick = true;
        else if (a == QLatin1String("--yes"))
            yes = true;
        else if (a.startsWith(QLatin1String("--fs"))) {
            if (!takeValue(args, i, QStringLiteral("--fs"), &fs)) {
                err() << "oblivo-cli wipe: --fs needs NTFS, FAT, FAT32 or exFAT\n";
                return ExitUsage;
            }
        } else if (a.startsWith(QLatin1String("--label"))) {
            if (!takeValue(args, i, QStringLiteral("--label"), &label)) {
                err() << "oblivo-cli wipe: --label needs a value\n";
                return ExitUsage;
            }
            labelGiven = true;
        } else if (a.startsWith(QLatin1String("--method"))) {
            if (!takeValue(args, i, QStringLiteral("--method"), &methodText)) {
                err() << "oblivo-cli wipe: --method needs a number from 0 to 6\n";
                return ExitUsage;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            err() << "oblivo-cli wipe: unknown option " << a << "\n";
            return ExitUsage;
        } else if (drive.isEmpty()) {
            drive = a;
        } else {
            err() << "oblivo-cli wipe: more than one drive given\n";
            return ExitUsage;
        }
    }
    // The file system names as the wizard lists them.
    const QStringList fileSystems{QStringLiteral("NTFS"), QStringLiteral("FAT"), QStringLiteral("FAT32"),
                                  QStringLiteral("exFAT")};
    QString fsName;
    for (const QString &name : fileSystems)
        if (name.compare(fs, Qt::CaseInsensitive) == 0)
            fsName = name;
    if (drive.isEmpty() || fsName.isEmpty()) {
        err() << "oblivo-cli wipe: give a drive and --fs NTFS|FAT|FAT32|exFAT (see oblivo-cli wipe --help)\n";
        return ExitUsage;
    }
    int method = 0;
    if (!methodText.isEmpty()) {
        bool ok = false;
        method = methodText.toInt(&ok);
        if (!ok || method < 0 || method >= kEraseMethodCount) {
            err() << "oblivo-cli wipe: bad method \"" << methodText << "\": give a number from 0 to 6\n";
            return ExitUsage;
        }
    }

    const VolumeTable table = VolumeTable::live();
    const Volume *found = table.resolve(drive);
    if (!found) {
        err() << "oblivo-cli wipe: no drive " << drive << " (see \"oblivo-cli drives\")\n";
        return ExitBadDrive;
    }
    const Volume volume = *found;
    const QChar letter = volume.letter;
    if (volume.system || volume.type == DriveType::Remote || volume.type == DriveType::CdRom) {
        err() << "oblivo-cli wipe: drive " << letter << ": cannot be wiped: "
              << (volume.system ? "the system runs from it" : "it is not a local disk") << "\n";
        return ExitBadDrive;
    }

    if (!yes) {
        out() << "All data on drive " << letter << ": (" << volume.mountPoint << ", " << volume.device
              << ") will be erased for good.\nType ERASE ALL to go on: ";
        out().flush();
        std::string line;
        std::getline(std::cin, line);
        if (QString::fromLocal8Bit(line.c_str()).trimmed() != QLatin1String("ERASE ALL")) {
            err() << "oblivo-cli wipe: not confirmed; nothing was changed\n";
            return ExitFailed;
        }
    }
    out().flush();

    ConsoleWipeDisplay display;
    g_wipeDisplay = &display;
    g_interrupted = 0;
    installInterruptHandler(onWipeInterrupt);

    // Leftovers of an interrupted wipe go first.
    RemoveTempFiles(letter);
    display.wipeWatch().Reset();
    display.wipeWatch().Start();

    QString newLabel = labelGiven ? label : VolumeLabelOf(letter);
    if (TrimControls(newLabel).isEmpty()) {
        display.AddTaskLine(QStringLiteral("Must Specify a Volume Label To Format a Drive"), 1);
        g_wipeDisplay = nullptr;
        return ExitFailed;
    }
    newLabel = ReplaceAll(newLabel, QStringLiteral(" "), QString());

    FormatDriver driver(display);
    driver.NewLabel = newLabel;
    driver.labelOf = VolumeLabelOf;
    driver.expectedDevice = volume.device;
    driver.fileSystemText = [&] { return fsName; };
    driver.quickFormat = [&] { return quick; };
    std::unique_ptr<TOblivoWiper> worker;
    QString notMounted;
    driver.startWiper = [&] {
        const VolumeTable now = VolumeTable::live();
        const Volume *v = now.byDevice(volume.device);
        if (!v) {
            notMounted = QStringLiteral("the formatted drive is not mounted (this system has no driver for %1), "
                                        "so its free space cannot be filled here").arg(fsName);
            return;
        }
        worker = std::make_unique<TOblivoWiper>(display, WipeTarget::fromVolume(*v), method, MethodCaption(method));
        if (qEnvironmentVariableIsSet("OBLIVO_RESTORE_PAUSE_MS"))
            worker->setRestorePauseMs(qEnvironmentVariableIntValue("OBLIVO_RESTORE_PAUSE_MS"));
        worker->start();
    };
    QTimer interruptWatch;
    QObject::connect(&interruptWatch, &QTimer::timeout, [&] {
        if (g_interrupted && driver.formatterRunning() && !driver.FormatStopped) {
            driver.FormatStopped = true;
            driver.JVP.Terminate();
        }
    });
    interruptWatch.start(100);

    driver.RunFormat(letter);
    while (worker && !worker->isFinished()) {
        QEventLoop pass;
        QObject::connect(worker.get(), &QThread::finished, &pass, &QEventLoop::quit);
        QTimer::singleShot(200, &pass, &QEventLoop::quit);
        pass.exec();
    }
    if (worker)
        worker->wait();
    display.finishStatus();
    g_wipeDisplay = nullptr;

    if (!worker) {
        if (!notMounted.isEmpty()) {
            err() << "oblivo-cli wipe: " << notMounted << "\n";
            return ExitFailed;
        }
        return driver.FormatStopped ? ExitInterrupted : ExitFailed;
    }
    switch (worker->outcome()) {
    case TOblivoWiper::Outcome::Completed:
        return ExitOk;
    case TOblivoWiper::Outcome::Cancelled:
        err() << "oblivo-cli wipe: stopped before the free space was filled\n";
        return ExitInterrupted;
    default:
        err() << "oblivo-cli wipe: " << worker->failureText() << "\n";
        return ExitFailed;
    }
}

} // namespace

OBLIVO_CLI_COMMAND("wipe", "wipe DRIVE --fs FS ...    format a drive, then overwrite its free space",
                   "Usage: oblivo-cli wipe DRIVE --fs NTFS|FAT|FAT32|exFAT [--quick] [--label L]\n"
                   "                       [--method N] [--yes]\n\n"
                   "Formats the lettered DRIVE (E, E: or its mount point) with the console\n"
                   "formatter oblivo-format, which is looked for beside this program, then\n"
                   "overwrites all free space of the fresh volume with the erasing method N\n"
                   "(0 to 6, see \"oblivo-cli fill --help\"; default 0). Everything on the drive\n"
                   "is lost. Needs root.\n\n"
                   "  --quick     quick format: clears the old file system's records instead of\n"
                   "              zeroing the whole volume (the fill still overwrites the rest)\n"
                   "  --label L   label of the new volume; default: the current label, blanks\n"
                   "              removed (a drive without a label needs --label)\n"
                   "  --yes       do not ask; otherwise type ERASE ALL to go on\n\n"
                   "The task log goes to stdout as in the program's window. Ctrl+C stops the\n"
                   "format (\"Formatting stopped.\") or the fill. FAT volumes are formatted but\n"
                   "cannot be filled on a system without a FAT driver.\n\n"
                   "Exit codes: 0 formatted and filled; 1 the format or the fill failed, or not\n"
                   "confirmed; 2 bad arguments; 3 no such drive, or a system or network drive;\n"
                   "130 stopped.\n",
                   runWipe);

} // namespace oblivo::cli
