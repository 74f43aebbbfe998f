/*
 * Checks from the command line that every unallocated cluster of a drive holds an expected byte.
 * runVerify parses the drive, --expect and --report, and turns the pattern text into a byte and a
 * description. It resolves the drive to a volume or to an absolute device or image path, then runs
 * Verifier with a progress callback and the stop flag that SIGINT and SIGTERM set. The figures in
 * the VerifyResult are printed, written out through writeVerifyReport and turned into the exit
 * code.
 */
#include "cli/cli_command.h"
#include "platform/volume_table.h"
#include "verify/expected_pattern.h"
#include "verify/verifier.h"
#include "cli/verify_report.h"

#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace oblivo::cli {
namespace {

// Shared with the signal handler and handed to Verifier by address. Nothing here resets it, so
// once set it stays set.
std::atomic_bool g_stop{false};

extern "C" void onVerifyInterrupt(int)
{
    g_stop = true;
}

struct Options {
    QString drive;
    // Without --expect, every free byte is expected to be 0x00.
    QString expect = QStringLiteral("zeros");
    QString report;
};

// The value of "--name VALUE" or "--name=VALUE"; false when it is missing.
bool takeValue(const QStringList &args, int &i, const QString &name, QString &value)
{
    const QString &a = args[i];
    // "--expect=ones" yields "ones". The name must be followed by '=', so a longer option name
    // such as "--expected" is not taken for it.
    if (a.startsWith(name + QLatin1Char('='))) {
        value = a.mid(name.size() + 1);
        return true;
    }
    if (a != name)
        return false;
    // A name given as the last argument still counts as found, with an empty value, so the caller
    // decides what an empty value means.
    value = i + 1 < args.size() ? args[++i] : QString();
    return true;
}

} // namespace

int runVerify(const QStringList &args)
{
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        QString value;
        if (takeValue(args, i, QStringLiteral("--expect"), value)) {
            o.expect = value;
        } else if (takeValue(args, i, QStringLiteral("--report"), value)) {
            // Only --report rejects an empty value here; an empty --expect goes on to
            // parseExpectedPattern.
            if (value.isEmpty()) {
                err() << "oblivo-cli verify: --report needs a file name\n";
                return ExitUsage;
            }
            o.report = value;
        } else if (args[i].startsWith(QLatin1String("--"))) {
            err() << "oblivo-cli verify: unknown option " << args[i] << "\n";
            return ExitUsage;
        } else if (o.drive.isEmpty()) {
            o.drive = args[i];
        } else {
            err() << "oblivo-cli verify: more than one drive given\n";
            return ExitUsage;
        }
    }
    if (o.drive.isEmpty()) {
        err() << "oblivo-cli verify: no drive given (see oblivo-cli verify --help)\n";
        return ExitUsage;
    }
    QString error;
    const auto pattern = parseExpectedPattern(o.expect, error);
    if (!pattern) {
        err() << "oblivo-cli verify: " << error << "\n";
        return ExitUsage;
    }

    // A lettered drive, a mount point, or an unmounted block device or image file.
    VerifyTarget target;
    const VolumeTable table = VolumeTable::live();
    const Volume *volume = table.resolve(o.drive);
    QString name;
    // The live volume table is tried first. Otherwise only an absolute path to an existing file
    // that is not a directory is accepted, so a relative path or a folder is refused with exit 3.
    if (volume) {
        target.device = volume->device;
        target.mountPoint = volume->mountPoint;
        name = volume->letterText() + QLatin1Char(':');
    } else if (QFileInfo(o.drive).isAbsolute() && QFileInfo(o.drive).exists() && !QFileInfo(o.drive).isDir()) {
        target.device = QFileInfo(o.drive).absoluteFilePath();
        // Such a target has no mount point and is named by its full path in the output.
        name = target.device;
    } else {
        err() << "oblivo-cli verify: no drive " << o.drive
              << " (give a drive letter, a mount point, or a block device)\n";
        return ExitBadDrive;
    }

    out() << "Verifying the free space of " << name << " (" << target.device << ") for " << pattern->description
          << "\n";
    out().flush();

    // Both signals only set g_stop, so Ctrl+C or a TERM no longer ends the process at once. The
    // verifier is given the flag, and a stopped result is reported with exit 130.
    struct sigaction sa {};
    sa.sa_handler = onVerifyInterrupt;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);

    // Progress is drawn only when stderr is a terminal, so redirected output gets no
    // carriage-return lines.
    const bool terminal = ::isatty(STDERR_FILENO);
    int lastPercent = -1;
    WipeReport report = newReport(WipeReport::Operation::Verify);
    Verifier verifier;
    const VerifyResult r = verifier.run(
        target, pattern->byte,
        [&](int64_t done, int64_t total) {
            // With 250 of 1000 done this is 25, and an empty total counts as 100. Each percent
            // value is drawn once, and '\r' makes it overwrite the line.
            const int percent = total > 0 ? int(done * 100 / total) : 100;
            if (percent == lastPercent || !terminal)
                return;
            lastPercent = percent;
            err() << "\r[" << percent << "%] verifying";
            err().flush();
        },
        &g_stop);
    // Ends the progress line only when one was drawn.
    if (terminal && lastPercent >= 0)
        err() << "\n";

    // "not mounted" and "already read-only" mean the volume was read as it stood. Any other
    // non-empty text names what was done to it, and the message says it was put back.
    if (r.volumeHandling == QLatin1String("not mounted") || r.volumeHandling == QLatin1String("already read-only"))
        out() << "Volume " << r.volumeHandling << ": read as it is.\n";
    else if (!r.volumeHandling.isEmpty())
        out() << "Volume " << r.volumeHandling << " for reading, put back afterwards.\n";
    // A failure with no cluster size leaves no figures, so printing them is skipped. The report is
    // still written, but its result cannot change the exit code of 1.
    if (r.status == VerifyResult::Status::Failed && r.clusterSize == 0) {
        err() << "oblivo-cli verify: " << r.error << "\n";
        writeVerifyReport(o.report, report, target, volume ? volume->letterText() : QString(), r);
        return ExitFailed;
    }
    out() << "File system: " << r.fileSystem << ", cluster size " << r.clusterSize << " bytes\n"
          << "Unallocated clusters: " << r.unallocatedClusters << "\n"
          << "Clusters read: " << r.clustersRead << "\n"
          << "Clusters matching: " << r.clustersMatching << "\n"
          << "Coverage: " << QString::number(r.coverage(), 'f', 2) << " %\n"
          << "Mismatching clusters: " << r.mismatchingClusters << " in " << r.mismatchRangeCount << " ranges\n";
    if (r.unreadableClusters)
        out() << "Unreadable clusters: " << r.unreadableClusters << "\n";
    for (const ClusterRange &m : r.mismatches)
        out() << "Mismatch at cluster " << VerifyResult::rangeText(m) << "\n";
    // The result can count more ranges than it lists (the help says the first 100), so the ones
    // not listed are only counted.
    if (r.mismatchRangeCount > r.mismatches.size())
        out() << "(" << r.mismatchRangeCount - r.mismatches.size() << " more ranges not listed)\n";
    if (r.readSeconds > 0)
        out() << "Read " << r.bytesRead << " bytes in " << QString::number(r.readSeconds, 'f', 3) << " s ("
              << QString::number(double(r.bytesRead) / r.readSeconds / 1e6, 'f', 1) << " MB/s); file system walk "
              << QString::number(r.walkSeconds, 'f', 3) << " s, all " << QString::number(r.seconds, 'f', 3) << " s\n";

    const int reportRc = writeVerifyReport(o.report, report, target, volume ? volume->letterText() : QString(), r);
    int rc = ExitOk;
    switch (r.status) {
    case VerifyResult::Status::Stopped:
        out() << "Result: stopped before every cluster was read.\n";
        rc = ExitInterrupted;
        break;
    case VerifyResult::Status::Failed:
        out() << "Result: failed: " << r.error << "\n";
        rc = ExitFailed;
        break;
    default:
        if (r.passed()) {
            out() << "Result: every unallocated cluster holds " << byteText(r.expected) << ".\n";
        } else {
            out() << "Result: MISMATCH: the free space does not hold " << byteText(r.expected) << " everywhere.\n";
            rc = ExitFailed;
        }
    }
    // The report's exit code counts only when the check itself passed. A mismatch, a failure or a
    // stop keeps its own code even if the report could not be written.
    return rc == ExitOk ? reportRc : rc;
}

OBLIVO_CLI_COMMAND("verify", "verify DRIVE [--expect P]  check that every free cluster holds a pattern",
                   "Usage: oblivo-cli verify DRIVE [--expect PATTERN] [--report FILE.json]\n\n"
                   "Reads every cluster that the file system of DRIVE reports unallocated, raw from\n"
                   "the block device, and checks that it holds PATTERN:\n"
                   "  zeros         every byte 0x00 (the default)\n"
                   "  ones          every byte 0xFF\n"
                   "  byte:0xNN     every byte NN\n"
                   "  report:FILE   the last pass of the wipe that the report FILE describes,\n"
                   "                random passes rebuilt from the seed it records\n\n"
                   "DRIVE is a letter, a mount point, or a block device or image file (also when\n"
                   "not mounted). A mounted volume is held still for the reading: remounted\n"
                   "read-only, or unmounted when its driver cannot do that (ntfs-3g, exFAT FUSE),\n"
                   "and put back as it was afterwards. NTFS, FAT12/16/32, exFAT and ext2/3/4.\n\n"
                   "Prints the unallocated clusters, the clusters read and matching, the coverage,\n"
                   "and the first 100 ranges of clusters that differ (numbered from the start of\n"
                   "the volume, as \"dump --cluster\" numbers them). --report writes the figures as\n"
                   "JSON to FILE.json and as PDF beside it. Needs root. Ctrl+C stops.\n\n"
                   "Exit codes: 0 every unallocated cluster holds the pattern; 1 clusters differ,\n"
                   "could not be read, or the check failed; 2 usage; 3 no such drive; 130 stopped.\n",
                   runVerify);

} // namespace oblivo::cli
