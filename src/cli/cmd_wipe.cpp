/*
 * Formats a lettered drive and then fills its free space, from the command line. runWipe parses
 * the options, resolves the drive in the live volume table, pins it and checks the refusal rules.
 * It asks for the typed confirmation unless --yes is given, then removes old temporary files and
 * runs one WipeJob through runJobToEnd. Ctrl+C reaches the job two ways: the handler asks the
 * display to stop, and it sets g_interrupted, which a 100 ms timer turns into stopFormat while the
 * format runs. The job's outcome is mapped to the exit codes in the help text.
 */
#include "cli/cli_command.h"
#include "cli/console_terminal.h"
#include "cli/console_wipe_display.h"
#include "cli/job_run.h"
#include "engine/erase_methods.h"
#include "workflow/options_store.h"
#include "engine/wiper.h"
#include "fs/file_system.h"
#include "platform/pinned_volume.h"
#include "platform/volume_refusal.h"
#include "platform/volume_table.h"
#include "workflow/replace_all.h"
#include "report/report_pdf.h"
#include "workflow/wipe_job.h"

#include <QFileInfo>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <csignal>
#include <iostream>
#include <string>

namespace oblivo::cli {
namespace {

// Non-null only while the job runs. The handler skips the display request when it is null.
ConsoleWipeDisplay *g_wipeDisplay = nullptr;
// A volatile sig_atomic_t is the type the C standard lets a signal handler write. The timer in
// runWipe polls it.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onWipeInterrupt(int)
{
    g_interrupted = 1;
    if (g_wipeDisplay)
        g_wipeDisplay->requestStop();
}

// Unlike the version in the verify command, a name given as the last argument returns false here,
// so the caller reports the missing value.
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
    QString drive, fs, label, methodText, reportPath;
    bool quick = false, yes = false, labelGiven = false, verify = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--quick"))
            quick = true;
        else if (a == QLatin1String("--yes"))
            yes = true;
        else if (a == QLatin1String("--verify"))
            verify = true;
        else if (a.startsWith(QLatin1String("--report"))) {
            // Every argument starting with "--report", "--fs", "--label" or "--method" goes to
            // takeValue. So one that matches neither "NAME=" nor exactly NAME gets that option's
            // missing-value message.
            if (!takeValue(args, i, QStringLiteral("--report"), &reportPath) || reportPath.isEmpty()) {
                err() << "oblivo-cli wipe: --report needs a file name\n";
                return ExitUsage;
            }
        }
        else if (a.startsWith(QLatin1String("--fs"))) {
            // "--fs=" passes here with an empty name. fileSystemFromName below then finds no file
            // system, and the usage message follows.
            if (!takeValue(args, i, QStringLiteral("--fs"), &fs)) {
                err() << "oblivo-cli wipe: --fs needs one of " << fs::fileSystemNames().join(QStringLiteral(", ")) << "\n";
                return ExitUsage;
            }
        } else if (a.startsWith(QLatin1String("--label"))) {
            // labelGiven records that --label appeared; without it the request carries a null
            // label.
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
    // fs is checked only after the loop, so a missing --fs and an unknown name give the same usage
    // message.
    const auto fileSystem = fs::fileSystemFromName(fs);
    const QString fsName = fileSystem ? fs::fileSystemName(*fileSystem) : QString();
    if (drive.isEmpty() || fsName.isEmpty()) {
        err() << "oblivo-cli wipe: give a drive and --fs " << fs::fileSystemNames().join(QLatin1Char('|'))
              << " (see oblivo-cli wipe --help)\n";
        return ExitUsage;
    }
    int method = 0;
    // With no --method, method stays 0. A given value must parse and lie in 0 to kEraseMethodCount
    // - 1.
    if (!methodText.isEmpty()) {
        bool ok = false;
        method = methodText.toInt(&ok);
        if (!ok || method < 0 || method >= kEraseMethodCount) {
            err() << "oblivo-cli wipe: bad method \"" << methodText << "\": give a number from 0 to " << kEraseMethodCount - 1 << "\n";
            return ExitUsage;
        }
    }

    const VolumeTable table = VolumeTable::live();
    const Volume *found = table.resolve(drive);
    if (!found) {
        err() << "oblivo-cli wipe: no drive " << drive << " (see \"oblivo-cli drives\")\n";
        return ExitBadDrive;
    }
    // The drive is pinned here: whatever the letter names later, only this volume is written.
    const Volume volume = *found;
    const PinnedVolume chosen = PinnedVolume::of(volume);
    // Weighs the volume against the whole table and the live refusal sources. Any non-empty reason
    // stops the wipe with exit 3 before anything is asked or written.
    const QString refusal = refusalReason(volume, table, liveRefusalSources());
    if (!refusal.isEmpty()) {
        err() << "oblivo-cli wipe: drive " << volume.letter << ": cannot be wiped: " << refusal << "\n";
        return ExitBadDrive;
    }

    if (!yes) {
        out() << "All data on this drive will be erased for good:\n  " << volume.description()
              << "\n  mounted at " << volume.mountPoint << "\nType ERASE ALL to go on: ";
        out().flush();
        std::string line;
        std::getline(std::cin, line);
        // Trailing CR and LF are stripped, so a line ending in CR LF is compared as it was typed.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        // Anything isEraseConfirmation rejects gives exit 1, and nothing has been written by then.
        if (!isEraseConfirmation(QString::fromLocal8Bit(line.c_str()))) {
            err() << "oblivo-cli wipe: not confirmed; nothing was changed\n";
            return ExitFailed;
        }
    }
    out().flush();

    ConsoleWipeDisplay display;
    g_wipeDisplay = &display;
    // Cleared before the handler goes in, so the timer acts only on an interrupt from this run.
    g_interrupted = 0;
    installInterruptHandler(onWipeInterrupt);

    // Leftovers of an interrupted wipe go first.
    removeTempFiles(chosen.mountPoint);

    WipeRequest request;
    request.volume = chosen;
    request.fileSystem = fsName;
    request.quick = quick;
    request.label = labelGiven ? label : QString();
    request.method = method;
    request.methodCaption = MethodCaption(method);
    request.priorityItem = storedThreadPriority();
    request.verify = verify;
    // A relative report path is made absolute against the current directory before the job starts.
    request.reportPath = reportPath.isEmpty() ? QString() : QFileInfo(reportPath).absoluteFilePath();
    WipeJob job(display);
    QTimer interruptWatch;
    // The handler only sets a flag. This timer checks it every 100 ms from the event loop and
    // calls stopFormat while the format runs and has not already been stopped, so repeated ticks
    // do not stop it again.
    QObject::connect(&interruptWatch, &QTimer::timeout, [&] {
        if (g_interrupted && job.formatRunning() && !job.driver().formatStopped)
            job.stopFormat();
    });
    // Timeouts are delivered through the Qt event loop, so the flag is acted on only while an
    // event loop is running.
    interruptWatch.start(100);

    runJobToEnd(job, request);
    display.finishStatus();
    // Cleared before returning because display lives on this stack frame.
    g_wipeDisplay = nullptr;

    switch (job.outcome()) {
    case WipeJob::Outcome::Completed:
        return ExitOk;
    case WipeJob::Outcome::Refused:
        err() << "oblivo-cli wipe: " << job.failureText() << "\n";
        return ExitBadDrive;
    // A stopped format returns 130 without a message of its own.
    case WipeJob::Outcome::formatStopped:
        return ExitInterrupted;
    case WipeJob::Outcome::Stopped:
        err() << "oblivo-cli wipe: stopped before the free space was filled\n";
        return ExitInterrupted;
    case WipeJob::Outcome::VerifyFailed:
        err() << "oblivo-cli wipe: " << job.failureText() << "\n";
        return ExitFailed;
    // The help says this happens to FAT volumes on a system without a FAT driver: the format is
    // done, but the fill is not.
    case WipeJob::Outcome::NotMounted:
        err() << "oblivo-cli wipe: the formatted drive is not mounted (this system has no driver for " << fsName
              << "), so its free space cannot be filled here\n";
        return ExitFailed;
    default:
        err() << "oblivo-cli wipe: " << job.failureText() << "\n";
        return ExitFailed;
    }
}

} // namespace

// The exit codes listed here are the ones the outcome switch in runWipe and its argument checks
// return.
OBLIVO_CLI_COMMAND("wipe", "wipe DRIVE --fs FS ...    format a drive, then overwrite its free space",
                   "Usage: oblivo-cli wipe DRIVE --fs NTFS|FAT|FAT32|exFAT [--quick] [--label L]\n"
                   "                       [--method N] [--yes] [--verify] [--report F.json]\n\n"
                   "Formats the lettered DRIVE (E, E: or its mount point) with the console\n"
                   "formatter oblivo-format, which is looked for beside this program, then\n"
                   "overwrites all free space of the fresh volume with the erasing method N\n"
                   "(see \"oblivo-cli fill --help\"; default 0). Everything on the drive\n"
                   "is lost. Needs root.\n\n"
                   "  --quick     quick format: clears the old file system's records instead of\n"
                   "              zeroing the whole volume (the fill still overwrites the rest)\n"
                   "  --label L   label of the new volume; default: the current label, blanks\n"
                   "              removed (a drive without a label needs --label)\n"
                   "  --yes       do not ask; otherwise type ERASE ALL to go on\n"
                   "  --verify    after the last pass, read every unallocated cluster back and\n"
                   "              check that it holds what the last pass wrote\n"
                   "  --report F  write the report of the wipe as JSON to F and as PDF beside it\n\n"
                   "The task log goes to stdout as in the program's window. Ctrl+C stops the\n"
                   "format (\"Formatting stopped.\") or the fill. FAT volumes are formatted but\n"
                   "cannot be filled on a system without a FAT driver.\n\n"
                   "The drive is pinned when it is named: if its letter comes to name another\n"
                   "volume before the format (one was unmounted, another mounted), nothing is\n"
                   "written and the wipe is refused.\n\n"
                   "Exit codes: 0 formatted and filled (and verified); 1 the format, the fill or the\n"
                   "verification failed, or not confirmed; 2 bad arguments; 3 no such drive, a\n"
                   "drive that may not be wiped (system, network, a whole partitioned disk, ...)\n"
                   "or no longer the chosen volume; 130 stopped.\n",
                   runWipe);

} // namespace oblivo::cli
