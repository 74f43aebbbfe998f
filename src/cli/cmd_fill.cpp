#include "cli/cli_command.h"
#include "cli/console_terminal.h"
#include "cli/console_wipe_display.h"
#include "cli/drive_argument.h"
#include "engine/erase_methods.h"
#include "engine/wiper.h"
#include "workflow/job_display.h"

#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <sys/stat.h>

namespace oblivo::cli {
namespace {

ConsoleWipeDisplay *g_display = nullptr;

// Pins the volume the user named, so the worker writes nothing if another one takes
// its place before the fill starts.
WipeTarget pinned(const MountedDrive &drive)
{
    WipeTarget target = drive.target;
    struct stat st {};
    if (::stat(QFile::encodeName(target.mountPoint).constData(), &st) == 0) {
        target.deviceNumber = quint64(st.st_dev);
        target.identityText = drive.identity;
    }
    return target;
}

extern "C" void onInterrupt(int)
{
    if (g_display)
        g_display->requestStop();
}

int runFill(const QStringList &args)
{
    QString drive;
    int method = 0;
    bool allowSystem = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--method") || a.startsWith(QLatin1String("--method="))) {
            QString value;
            if (a.contains(QLatin1Char('=')))
                value = a.section(QLatin1Char('='), 1);
            else if (i + 1 < args.size())
                value = args[++i];
            bool ok = false;
            method = value.toInt(&ok);
            if (!ok || method < 0 || method >= kEraseMethodCount) {
                err() << "oblivo-cli fill: bad method \"" << value << "\": give a number from 0 to 6\n";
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
    if (target->system && !allowSystem) {
        err() << "oblivo-cli fill: " << target->target.rootPath
              << " is a system volume; filling it would stop the system from writing. "
                 "Add --allow-system if you mean it.\n";
        return ExitBadDrive;
    }
    err().flush();

    ConsoleWipeDisplay display;
    g_display = &display;
    installInterruptHandler(onInterrupt);

    display.wipeWatch().Reset();
    display.wipeWatch().Start();
    // The bar and status follow the worker's counters, not only its reports.
    JobDisplay job(display);
    JobProgress::Plan plan;
    plan.format = false;
    plan.passes = PassCount(method);
    job.begin(plan);
    TOblivoWiper worker(job, pinned(*target), method, MethodCaption(method));
    QObject::connect(&worker, &QThread::finished, QCoreApplication::instance(), &QCoreApplication::quit);
    job.followFill(&worker);
    worker.start();
    QCoreApplication::exec();
    worker.wait();
    const bool completed = worker.outcome() == TOblivoWiper::Outcome::Completed;
    job.fillEnded(completed);
    job.end(completed);
    display.finishStatus();
    g_display = nullptr;

    switch (worker.outcome()) {
    case TOblivoWiper::Outcome::Completed:
        return ExitOk;
    case TOblivoWiper::Outcome::Cancelled:
        err() << "oblivo-cli fill: stopped before the free space was filled\n";
        return ExitInterrupted;
    default:
        err() << "oblivo-cli fill: " << worker.failureText() << "\n";
        return ExitFailed;
    }
}

} // namespace

OBLIVO_CLI_COMMAND("fill", "fill DRIVE [--method N]  overwrite the free space of a mounted drive",
                   "Usage: oblivo-cli fill DRIVE [--method N] [--allow-system]\n\n"
                   "Overwrites all free space of the mounted DRIVE (a letter such as E or E:, or\n"
                   "a mount point) with the erasing method N, then removes the temporary files.\n"
                   "Files on the drive are not touched. Needs write access to the drive (root).\n\n"
                   "Methods:\n"
                   "  0  One Pass Zeros (quick)               (default)\n"
                   "  1  One Pass Random (quick)\n"
                   "  2  Russian GOST P50739-95 (2 passes)\n"
                   "  3  British HMG IS5 (3 passes)\n"
                   "  4  US DoD 5220.22-M(E) (3 passes)\n"
                   "  5  US DoD 5220.22-M(ECE) (8 passes)\n"
                   "  6  Peter Gutmann (35 passes)\n\n"
                   "The task log goes to stdout as it comes; on a terminal the status line is\n"
                   "redrawn in place. Ctrl+C stops the fill within a second: the temporary files\n"
                   "are removed and the log ends with what was overwritten and \"Stopped.\".\n"
                   "A failed fill ends with its failure.\n\n"
                   "System volumes (/, /boot, /usr, /var, /home, swap) are refused unless\n"
                   "--allow-system is given.\n\n"
                   "Exit codes: 0 the free space was filled; 1 the fill failed; 2 bad arguments;\n"
                   "3 no such mounted drive; 130 stopped by Ctrl+C.\n",
                   runFill);

} // namespace oblivo::cli
