/*
 * Renders a WipeReport as an HTML page and prints that page to an A4 PDF. reportHtml() builds the
 * sections Run, Disk, Volume, Method, Verification and Scope in that order. Nearly every field
 * becomes a two-column table row through row(), which escapes both cells. writeReportPdf() hands
 * the HTML to a QTextDocument, which prints into a QPdfWriter on an already opened file. The
 * Method section and the "Formatted first" row appear only for operations that write. Both
 * failures and success come back as a string, empty meaning success.
 */
#include "report/report_pdf.h"

#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

namespace oblivo {

namespace {

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

QString bytes(int64_t n)
{
    // Formatted with the C locale, so the digits do not depend on the system's locale settings.
    return QLocale::c().toString(qlonglong(n)) + QStringLiteral(" bytes");
}

QString row(const QString &name, const QString &value)
{
    // Both cells are escaped here, so callers pass plain text, never markup. An empty value prints
    // as "-" so no cell is left blank.
    return QStringLiteral("<tr><td class=\"k\" width=\"40%\">%1</td><td>%2</td></tr>").arg(esc(name), esc(value.isEmpty() ? QStringLiteral("-") : value));
}

QString volumeRows(const QString &when, const ReportVolume &v)
{
    // Each label is prefixed with the stage, e.g. "Before: label". A size or cluster size of 0 is
    // passed as empty, so an unknown size shows "-" instead of "0 bytes".
    return row(when + QStringLiteral(": label"), v.label) + row(when + QStringLiteral(": file system"), v.fileSystem)
        + row(when + QStringLiteral(": UUID"), v.uuid)
        + row(when + QStringLiteral(": cluster size"), v.clusterSize ? bytes(v.clusterSize) : QString())
        + row(when + QStringLiteral(": size"), v.size ? bytes(v.size) : QString());
}

} // namespace


QString reportHtml(const WipeReport &r)
{
    QString h;
    h += QStringLiteral("<html><head><style>"
                        "body{font-family:'DejaVu Sans',sans-serif;font-size:9pt}"
                        "h1{font-size:15pt} h2{font-size:11pt;margin-top:10pt}"
                        "td{padding:1pt 6pt 1pt 0} td.k{color:#444;width:38%}"
                        ".outcome{font-size:13pt;font-weight:bold}"
                        "</style></head><body>");
    const QString title = r.operation == WipeReport::Operation::Verify ? QStringLiteral("Free space verification report")
                                                                        : QStringLiteral("Erasure report");
    h += QStringLiteral("<h1>%1</h1>").arg(title);
    h += QStringLiteral("<p class=\"outcome\">Outcome: %1</p>").arg(esc(WipeReport::outcomeText(r.outcome)));
    // One paragraph per reason that finish() recorded, directly under the outcome.
    for (const QString &reason : r.reasons)
        h += QStringLiteral("<p>%1</p>").arg(esc(reason));

    h += QStringLiteral("<h2>Run</h2><table width=\"100%\">");
    h += row(QStringLiteral("Tool"), r.toolName + QLatin1Char(' ') + r.toolVersion);
    h += row(QStringLiteral("Operation"), WipeReport::operationText(r.operation));
    h += row(QStringLiteral("Host"), r.hostName) + row(QStringLiteral("User"), r.user);
    // Times are shown in UTC in ISO form without milliseconds; the JSON form keeps milliseconds.
    h += row(QStringLiteral("Started (UTC)"), r.started.toUTC().toString(Qt::ISODate));
    h += row(QStringLiteral("Ended (UTC)"), r.ended.toUTC().toString(Qt::ISODate));
    // Rounded to one decimal, e.g. a duration of 12.34 s prints "12.3 s".
    h += row(QStringLiteral("Duration"), QString::number(r.durationSeconds(), 'f', 1) + QStringLiteral(" s"));
    h += QStringLiteral("</table>");

    h += QStringLiteral("<h2>Disk</h2><table width=\"100%\">");
    h += row(QStringLiteral("Device"), r.disk.device) + row(QStringLiteral("Vendor"), r.disk.vendor)
        + row(QStringLiteral("Model"), r.disk.model) + row(QStringLiteral("Serial"), r.disk.serial)
        + row(QStringLiteral("Bus"), r.disk.bus) + row(QStringLiteral("Size"), r.disk.size ? bytes(r.disk.size) : QString());
    // The optional has three states: unset prints "unknown", true prints "rotational", and false
    // prints flash.
    h += row(QStringLiteral("Media"), !r.disk.rotational ? QStringLiteral("unknown")
                                      : *r.disk.rotational ? QStringLiteral("rotational")
                                                           : QStringLiteral("flash (not rotational)"));
    h += QStringLiteral("</table>");

    h += QStringLiteral("<h2>Volume</h2><table width=\"100%\">");
    // A letter "E" prints as "E:". With no letter the row shows "-".
    h += row(QStringLiteral("Letter"), r.letter.isEmpty() ? QString() : r.letter + QLatin1Char(':'));
    h += row(QStringLiteral("Mount point"), r.mountPoint);
    h += row(QStringLiteral("Block device"), r.volumeDevice);
    // A verification writes nothing, so whether a format came first does not apply to it.
    if (r.operation != WipeReport::Operation::Verify)
        h += row(QStringLiteral("Formatted first"), r.formatted ? QStringLiteral("yes") : QStringLiteral("no"));
    h += volumeRows(QStringLiteral("Before"), r.before) + volumeRows(QStringLiteral("After"), r.after);
    h += QStringLiteral("</table>");

    if (r.operation != WipeReport::Operation::Verify) {
        h += QStringLiteral("<h2>Method</h2><table width=\"100%\">");
        h += row(QStringLiteral("Method"), r.methodName);
        // For example, 2 passes completed out of 3 requested reads "2 of 3 completed".
        h += row(QStringLiteral("Passes"), QStringLiteral("%1 of %2 completed").arg(r.passesCompleted).arg(r.passesRequested));
        h += QStringLiteral("</table><table><tr><td class=\"k\">Pass</td><td>Pattern</td><td>Written</td>"
                            "<td>Received by the device</td></tr>");
        // One row per recorded pass. The device column shows "unknown" when the block device's
        // counter was not available for that pass.
        for (const ReportPass &p : r.passes)
            h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                     .arg(p.number)
                     .arg(esc(p.pattern), bytes(p.bytesWritten),
                          p.deviceBytesWritten ? bytes(*p.deviceBytesWritten) : QStringLiteral("unknown"));
        h += QStringLiteral("</table>");
    }

    h += QStringLiteral("<h2>Verification</h2>");
    // An absent verification still gets its heading, so the reader sees it was skipped rather than
    // missing.
    if (!r.verification) {
        h += QStringLiteral("<p>Not performed.</p>");
    } else {
        const ReportVerification &v = *r.verification;
        h += QStringLiteral("<table width=\"100%\">");
        // A non-empty error is appended to the status, e.g. "failed: " followed by the error text.
        h += row(QStringLiteral("Status"), v.status + (v.error.isEmpty() ? QString() : QStringLiteral(": ") + v.error));
        h += row(QStringLiteral("Expected pattern"), v.expected);
        h += row(QStringLiteral("Volume during the read"), v.volumeHandling);
        h += row(QStringLiteral("Unallocated clusters"), QString::number(v.unallocatedClusters));
        h += row(QStringLiteral("Clusters read"), QString::number(v.clustersRead));
        h += row(QStringLiteral("Clusters matching"), QString::number(v.clustersMatching));
        h += row(QStringLiteral("Coverage"), QString::number(v.coverage, 'f', 2) + QStringLiteral(" %"));
        h += row(QStringLiteral("Mismatching clusters"),
                 QStringLiteral("%1 in %2 ranges").arg(v.mismatchingClusters).arg(v.mismatchRangeCount));
        // The row is printed only when some clusters could not be read, so clean runs stay
        // shorter.
        if (v.unreadableClusters)
            h += row(QStringLiteral("Unreadable clusters"), QString::number(v.unreadableClusters));
        h += QStringLiteral("</table>");
        if (!v.mismatches.isEmpty()) {
            QStringList ranges;
            for (const ReportMismatch &m : v.mismatches)
                ranges << (m.count > 1 ? QStringLiteral("%1-%2").arg(m.first).arg(m.first + m.count - 1) : QString::number(m.first));
            h += QStringLiteral("<p>Mismatching clusters (first %1 ranges): %2</p>").arg(ranges.size()).arg(esc(ranges.join(QStringLiteral(", "))));
        }
    }

    h += QStringLiteral("<h2>Scope</h2>");
    // The scope sentences are shared with the JSON form, so both documents state the same limits.
    for (const QString &line : r.scope())
        h += QStringLiteral("<p>%1</p>").arg(esc(line));
    h += QStringLiteral("</body></html>");
    return h;
}

QString writeReportPdf(const WipeReport &report, const QString &path)
{
    // Printing a QTextDocument into a QPdfWriter needs a GUI application, so a console-only run
    // gets a message instead of a crash.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QStringLiteral("%1: a PDF needs the graphical part of the program").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    {
        // The writer and the document live only in this block, so both are gone before the file's
        // error state is checked and the file is closed.
        QPdfWriter writer(&file);
        writer.setTitle(QStringLiteral("Oblivo report"));
        writer.setCreator(report.toolName + QLatin1Char(' ') + report.toolVersion);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // The margins are 18 mm on every side of the A4 page.
        writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
        QTextDocument document;
        document.setHtml(reportHtml(report));
        document.print(&writer);
    }
    // print() reports no write errors, so failures while writing are caught through the file's
    // error state.
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    file.close();
    return {};
}

} // namespace oblivo
