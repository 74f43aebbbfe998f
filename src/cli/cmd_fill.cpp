/*
 * Overwrites the free space of a mounted drive from the command line. runFill parses the options,
 * resolves the drive and checks it, then takes one of two paths. With --verify or --report it
 * builds a WipeRequest without a format step and runs it through WipeJob. Otherwise it runs a
 * FreeSpaceWiper thread on a pinned target, with JobDisplay following its progress. Both paths
 * share one ConsoleWipeDisplay, which the Ctrl+C handler reaches through g_display while the fill
 * runs, and both map the outcome to the exit codes in the help text.
 */
#include "cli/cli_command.h"
#include "cli/console_terminal.h"
#include "cli/console_wipe_display.h"
#include "cli/drive_argument.h"
#include "cli/job_run.h"
#include "engine/erase_methods.h"
#include "engine/wiper.h"
#include "platform/device_cache.h"
#include "platform/wipe_file_ops.h"
#include "report/report_pdf.h"
#include "workflow/wipe_job.h"
#include "workflow/job_display.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <csignal>

namespace oblivo::cli {
namespace {

// Non-null only while a fill runs. The interrupt handler reads it and does nothing when it is
// null.
ConsoleWipeDisplay *g_display = nullptr;

// Pins the volume the user named, so the worker writes nothing if another one takes
// its place before the fill starts.
WipeTarget pinned(const MountedDrive &drive)
{
    // Every other field comes from the resolved drive unchanged. When identifyPath fails,
    // deviceNumber and identityText keep the values the drive already had.
    WipeTarget target = drive.target;
    // The root's identity as the worker's own file operations see it (on Windows, the
    // volume serial number rather than the C library's drive number).
    if (FileIdentity root; systemWipeFileOps().identifyPath(QFile::encodeName(target.mountPoint).toStdString(), root)) {
        target.deviceNumber = root.device;
        target.identityText = drive.identity;
    }
    return target;
}

// Runs as a signal handler and only asks the display to stop. A Stopped or Cancelled outcome that
// follows is mapped to exit 130.
extern "C" void onInterrupt(int)
{
    if (g_display)
        g_display->requestStop();
}

// With --verify or --report the fill runs as a wipe job without the format: the same
// pin check, read-back, outcome and report as "wipe".
int runFillJob(ConsoleWipeDisplay &display, const Volume &volume, int method, bool verify, const QString &reportPath)
{
    WipeRequest request;
    // The volume is pinned as it was resolved before the fill, which is what the help means by a
    // lettered drive being pinned when it is named.
    request.volume = PinnedVolume::of(volume);
    request.format = false;
    request.method = method;
    request.methodCaption = MethodCaption(method);
    request.verify = verify;
    // A relative report path is made absolute against the current directory now; an empty one is
    // passed on as a null string.
    request.reportPath = reportPath.isEmpty() ? QString() : QFileInfo(reportPath).absoluteFilePath();
    WipeJob job(display);
    runJobToEnd(job, request);
    display.finishStatus();
    // Refused maps to 3, the same code as an unknown drive. Any outcome other than the three
    // named, such as a failed verification, gives 1 with the job's failure text.
    switch (job.outcome()) {
    case WipeJob::Outcome::Completed:
        return ExitOk;
    case WipeJob::Outcome::Refused:
        err() << "oblivo-cli fill: " << job.failureText() << "\n";
        return ExitBadDrive;
    case WipeJob::Outcome::Stopped:
        err() << "oblivo-cli fill: stopped before the free space was filled\n";
        return ExitInterrupted;
    default:
        err() << "oblivo-cli fill: " << job.failureText() << "\n";
        return ExitFailed;
    }
}

int runFill(const QStringList &args)
{
    QString drive, reportPath;
    int method = 0;
    bool allowSystem = false, verify = false, reportGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--verify")) {
            verify = true;
        } else if (a == QLatin1String("--report") || a.startsWith(QLatin1String("--report="))) {
            // Accepts both "--report=F" and "--report F". A bare --report as the last argument
            // leaves the path empty, which is a usage error.
            if (a.contains(QLatin1Char('=')))
                reportPath = a.section(QLatin1Char('='), 1);
            else if (i + 1 < args.size())
                reportPath = args[++i];
            if (reportPath.isEmpty()) {
                err() << "oblivo-cli fill: --report needs a file name\n";
                return ExitUsage;
            }
            reportGiven = true;
        } else if (a == QLatin1String("--method") || a.startsWith(QLatin1String("--method="))) {
            QString value;
            // A missing value stays empty, so toInt fails on it and the bad-method message
            // follows. The accepted range is 0 to kEraseMethodCount - 1.
            if (a.contains(QLatin1Char('=')))
                value = a.section(QLatin1Char('='), 1);
            else if (i + 1 < args.size())
                value = args[++i];
            bool ok = false;
            method = value.toInt(&ok);
            if (!ok || method < 0 || method >= kEraseMethodCount) {
                err() << "oblivo-cli fill: bad method \"" << value << "\": give a number from 0 to " << kEraseMethodCount - 1 << "\n";
                return ExitUsage;
            }
        } else if (a == QLatin1String("--allow-system")) {
            allowSystem = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            err() << "oblivo-cli fill: unknown option " << a << "\n";
            return ExitUsage;
        } else if (drive.isEmpty()) {
            drive = a;
        } else {
            err() << "oblivo-cli fill: more than one drive given\n";
            return ExitUsage;
        }
    }
    if (drive.isEmpty()) {
        err() << "oblivo-cli fill: no drive given (see oblivo-cli fill --help)\n";
        return ExitUsage;
    }
    QString error;
    const auto target = resolveMountedDrive(drive, error);
    if (!target) {
        err() << "oblivo-cli fill: " << error << "\n";
        return ExitBadDrive;
    }
    // Refused with exit 3 before anything is written; --allow-system lifts only this check.
    if (target->system && !allowSystem) {
        err() << "oblivo-cli fill: " << target->target.rootPath
              << " is a system volume; filling it would stop the system from writing. "
                 "Add --allow-system if you mean it.\n";
        return ExitBadDrive;
    }
    // The read-back and the report need the volume's block device: a lettered drive.
    std::optional<Volume> volume;
    if (verify || reportGiven) {
        const VolumeTable table = VolumeTable::live();
        // Only a lettered drive is looked up in the live table. A drive named by a mount point
        // without a letter leaves v null, and the options are refused.
        const Volume *v = target->lettered ? table.resolve(drive) : nullptr;
        if (!v) {
            err() << "oblivo-cli fill: --verify and --report need a lettered drive (see \"oblivo-cli drives\")\n";
            return ExitBadDrive;
        }
        volume = *v;
    }
    // Writes out pending error text before the display starts drawing its status line.
    err().flush();

    // The display lives on this stack frame, so g_display has to be cleared before each return
    // below, and both paths do so.
    ConsoleWipeDisplay display;
    g_display = &display;
    installInterruptHandler(onInterrupt);

    if (volume) {
        const int rc = runFillJob(display, *volume, method, verify, reportPath);
        g_display = nullptr;
        return rc;
    }

    // Restarted here so that the stopwatch times this path's fill from its start.
    display.wipeWatch().reset();
    display.wipeWatch().start();
    // The bar and status follow the worker's counters, not only its reports.
    JobDisplay job(display);
    JobProgress::Plan plan;
    plan.format = false;
    // The plan has no format step and as many passes as the method writes, so progress spans the
    // fill alone.
    plan.passes = PassCount(method);
    job.begin(plan);
    FreeSpaceWiper worker(job, pinned(*target), method, MethodCaption(method));
    // Gives the worker the device cache flush chosen for this file system type and device.
    worker.setDeviceFlush(deviceCacheFlush(target->fsType, target->device));
    QObject::connect(&worker, &QThread::finished, QCoreApplication::instance(), &QCoreApplication::quit);
    job.followFill(&worker);
    worker.start();
    // Runs the event loop, through which job follows the worker, until the thread's finished
    // signal quits it. wait then makes sure the thread has ended before its outcome is read.
    QCoreApplication::exec();
    worker.wait();
    // The same flag feeds fillEnded and end, so the display's closing state agrees with the exit
    // code returned below.
    const bool completed = worker.outcome() == FreeSpaceWiper::Outcome::Completed;
    job.fillEnded(completed);
    job.end(completed);
    display.finishStatus();
    g_display = nullptr;

    // Cancelled gives 130 with the stopped message. Any other outcome that did not complete gives
    // 1 with the worker's failure text.
    switch (worker.outcome()) {
    case FreeSpaceWiper::Outcome::Completed:
        return ExitOk;
    case FreeSpaceWiper::Outcome::Cancelled:
        err() << "oblivo-cli fill: stopped before the free space was filled\n";
        return ExitInterrupted;
    default:
        err() << "oblivo-cli fill: " << worker.failureText() << "\n";
        return ExitFailed;
    }
}

} // namespace

// The exit codes this help lists are the ones returned by the outcome switches in runFillJob and
// runFill.
OBLIVO_CLI_COMMAND("fill", "fill DRIVE [--method N]  overwrite the free space of a mounted drive",
                   "Usage: oblivo-cli fill DRIVE [--method N] [--allow-system] [--verify]\n"
                   "                       [--report F.json]\n\n"
                   "Overwrites all free space of the mounted DRIVE (a letter such as E or E:, or\n"
                   "a mount point) with the erasing method N, then removes the temporary files.\n"
                   "Files on the drive are not touched. Needs write access to the drive (root).\n"
                   "On ext2/3/4 the blocks the file system keeps back from every file are then\n"
                   "overwritten through the block device: the drive is unmounted for that moment\n"
                   "and mounted again as it was (a drive busy with open files keeps its reserve,\n"
                   "and the log says so).\n\n"
                   "Methods (0 is the default):\n"
                   "{methods}\n"
                   "The task log goes to stdout as it comes; on a terminal the status line is\n"
                   "redrawn in place. Ctrl+C stops the fill within a second: the temporary files\n"
                   "are removed and the log ends with what was overwritten and \"Stopped.\".\n"
                   "A failed fill ends with its failure.\n\n"
                   "  --verify    after the last pass, read every unallocated cluster back and\n"
                   "              check that it holds what the last pass wrote\n"
                   "  --report F  write the report of the fill as JSON to F and as PDF beside it,\n"
                   "              with what the block device received during each pass\n"
                   "Both need a lettered drive, which is pinned when it is named: if its letter\n"
                   "comes to name another volume, or it is mounted elsewhere, before the fill\n"
                   "starts, nothing is written.\n\n"
                   "System volumes (/, /boot, /usr, /var, /home, swap) are refused unless\n"
                   "--allow-system is given.\n\n"
                   "Exit codes: 0 the free space was filled (and verified); 1 the fill or the\n"
                   "verification failed; 2 bad arguments;\n"
                   "3 no such mounted drive; 130 stopped by Ctrl+C.\n",
                   runFill);

} // namespace oblivo::cli
