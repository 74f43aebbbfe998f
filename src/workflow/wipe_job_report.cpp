// The record a wipe leaves: what was erased, how, and how it ended.
#include "workflow/wipe_job.h"

#include "engine/erase_methods.h"
#include "engine/wipe_display.h"
#include "report/device_facts.h"
#include "report/report_folder.h"

#include <QDateTime>
#include <QFileInfo>

namespace oblivo {

namespace {
// Bundles the four volume facts the report shows for before and after.
ReportVolume reportVolume(const QString &label, const QString &fs, const QString &uuid, int64_t size)
{
    ReportVolume v;
    v.label = label;
    v.fileSystem = fs;
    v.uuid = uuid;
    v.size = size;
    return v;
}
} // namespace

// Fills m_report from the request, the volume recorded by startFill() and the worker, then writes
// the JSON file and, when a writer was handed in, the PDF.
void WipeJob::writeReport()
{
    const PinnedVolume &pin = m_request.volume;
    WipeReport &r = m_report;
    r.ended = QDateTime::currentDateTimeUtc();
    r.disk = diskFactsOf(pin.device);
    r.letter = QString(pin.letter);
    r.mountPoint = pin.mountPoint;
    r.volumeDevice = pin.device;
    // A fill alone found the volume as it was pinned: before and after are the same one.
    const bool filledAsIs = !m_request.format && !m_formattedVolume.device.isEmpty();
    // After a format, the file system before is left empty because only the pin's own facts are
    // known.
    r.before = reportVolume(pin.label, filledAsIs ? m_formattedVolume.fsDisplayName : QString(), pin.uuid, pin.deviceSize);
    if (m_formatted || filledAsIs)
        r.after = reportVolume(m_formattedVolume.label, m_formattedVolume.fsDisplayName, m_formattedVolume.uuid,
                               m_formattedVolume.deviceSize);
    r.formatted = m_formatted;
    r.method = m_request.method;
    r.methodName = MethodCaption(m_request.method);
    r.passesRequested = PassCount(m_request.method);
    // Without a worker (refused, format failed or stopped), the report lists no passes.
    if (m_worker) {
        const bool completed = m_worker->outcome() == FreeSpaceWiper::Outcome::Completed;
        // Passes are recorded as all done or none; a stopped or failed fill counts zero completed.
        r.passesCompleted = completed ? r.passesRequested : 0;
        r.randomSeed = m_worker->randomSeed();
        const QStringList patterns = PassPatterns(m_request.method, m_worker->randomSeed());
        const std::vector<int64_t> device = m_worker->deviceBytesPerPass();
        for (int i = 0; i < patterns.size(); ++i) {
            ReportPass pass;
            pass.number = i + 1;
            pass.pattern = patterns[i];
            // Each pass covers the same free space, window by window.
            pass.bytesWritten = completed || i == 0 ? m_worker->BytesWritten : 0;
            // The per-pass device counts may be shorter than the pattern list, or empty when no
            // counter was attached.
            if (std::size_t(i) < device.size())
                pass.deviceBytesWritten = device[std::size_t(i)];
            r.passes.append(pass);
        }
    }
    if (!m_verification.status.isEmpty())
        r.verification = m_verification;
    // A stopped format is marked as stopped but still gets a failure text below, since
    // formatStopped is not among the outcomes exempted from it.
    r.stopped = m_outcome == Outcome::Stopped || m_outcome == Outcome::formatStopped;
    if (m_outcome != Outcome::Completed && m_outcome != Outcome::Stopped && m_outcome != Outcome::VerifyFailed)
        r.failure = m_failure.isEmpty() ? QStringLiteral("the wipe did not finish") : m_failure;
    r.finish();

    // The files belong to the user who started the program, also when it runs as root.
    const InvokingUser user = invokingUser();
    const QString folder = QFileInfo(m_request.reportPath).absolutePath();
    // The folder is made before switching to the invoking user, with that user passed in to
    // makeReportFolder().
    if (const QString error = makeReportFolder(folder, user); !error.isEmpty()) {
        m_display.addTaskLine(QStringLiteral("The report was not written: %1").arg(error), 1);
        return;
    }
    // From here until the function returns, files are written as the invoking user.
    AsInvokingUser asUser(user);
    if (const QString error = writeReportJson(r, m_request.reportPath); !error.isEmpty()) {
        m_display.addTaskLine(QStringLiteral("The report was not written: %1").arg(error), 1);
        return;
    }
    QString pdf;
    if (m_pdfWriter) {
        pdf = pdfPathFor(m_request.reportPath);
        if (const QString error = m_pdfWriter(r, pdf); !error.isEmpty()) {
            m_display.addTaskLine(QStringLiteral("The printable report was not written: %1").arg(error), 1);
            // A failed PDF does not undo the JSON file. The report still counts as written, only
            // without the PDF path.
            pdf.clear();
        }
    }
    m_reportWritten = true;
    m_reportPdf = pdf;
    m_display.addTaskLine(QStringLiteral("Report: %1%2 (%3).")
                              .arg(m_request.reportPath, pdf.isEmpty() ? QString() : QStringLiteral(" and ") + pdf,
                                   WipeReport::outcomeText(r.outcome)),
                          0);
}

} // namespace oblivo
