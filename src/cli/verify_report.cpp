/*
 * Completes a verification's report with the volume's facts and the verify result, then writes it
 * as JSON at the given path and as PDF beside it.
 */
#include "cli/verify_report.h"

#include "cli/cli_command.h"
#include "platform/linux/blkid_probe.h"
#include "report/device_facts.h"
#include "report/report_pdf.h"
#include "verify/verify_figures.h"

#include <QFile>

namespace oblivo::cli {

int writeVerifyReport(const QString &path, WipeReport report, const VerifyTarget &target, const QString &letter,
                      const VerifyResult &result)
{
    // An empty path means no report was asked for: success, with nothing written.
    if (path.isEmpty())
        return ExitOk;
    report.ended = QDateTime::currentDateTimeUtc();
    report.disk = diskFactsOf(target.device);
    report.letter = letter;
    report.mountPoint = target.mountPoint;
    report.volumeDevice = target.device;
    const auto probe = linux_platform::probeBlockDevice(QFile::encodeName(target.device).toStdString());
    ReportVolume volume;
    volume.label = QString::fromStdString(probe.label);
    // For vfat, the probe's version, when present, names the file system instead of the bare type.
    volume.fileSystem = probe.type == "vfat" && !probe.version.empty() ? QString::fromStdString(probe.version)
                                                                         : QString::fromStdString(probe.type);
    volume.uuid = QString::fromStdString(probe.uuid);
    volume.clusterSize = result.clusterSize;
    volume.size = result.volumeBytes;
    // The same volume facts stand for both before and after.
    report.before = report.after = volume;
    report.verification = reportVerification(result);
    if (result.status == VerifyResult::Status::Failed)
        report.failure = result.error;
    report.finish();

    // Both files are tried even when the JSON fails. Either failure makes the exit code
    // ExitFailed, and the success line is printed only when both were written.
    int rc = ExitOk;
    if (const QString error = writeReportJson(report, path); !error.isEmpty()) {
        err() << "oblivo-cli verify: the report cannot be written: " << error << "\n";
        rc = ExitFailed;
    }
    if (const QString error = writeReportPdf(report, pdfPathFor(path)); !error.isEmpty()) {
        err() << "oblivo-cli verify: the printable report cannot be written: " << error << "\n";
        rc = ExitFailed;
    }
    if (rc == ExitOk)
        out() << "Report: " << path << " and " << pdfPathFor(path) << " (" << WipeReport::outcomeText(report.outcome)
              << ")\n";
    return rc;
}

} // namespace oblivo::cli
