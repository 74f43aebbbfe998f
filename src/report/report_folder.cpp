/*
 * Report file names are built from a UTC timestamp, an upper-cased drive letter and a cleaned disk
 * serial. freeReportPath then turns such a base name into the first folder path whose JSON and PDF
 * names are both free.
 */
#include "report/report_folder.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

namespace oblivo {

QString reportBaseName(const QDateTime &time, const QString &letter, const QString &serial)
{
    // Each run of characters outside letters, digits, dot, underscore and dash becomes one dash,
    // so "WD 123/45" becomes "WD-123-45".
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]+"));
    QString name = time.toUTC().toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    if (!letter.isEmpty())
        name += QLatin1Char('_') + letter.left(1).toUpper();
    QString s = serial.trimmed();
    s.replace(unsafe, QStringLiteral("-"));
    // The cleaned serial is cut to 40 characters; a serial that is blank after trimming adds
    // nothing.
    if (!s.isEmpty())
        name += QLatin1Char('_') + s.left(40);
    return name;
}

QString freeReportPath(const QString &folder, const QString &baseName)
{
    // Two wipes within one second get names of their own: a report is never overwritten.
    for (int n = 1;; ++n) {
        const QString base = folder + QLatin1Char('/') + baseName + (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
        // A name counts as taken if either the .json or the .pdf file exists, so "base" is
        // followed by "base-2", "base-3" and so on, without limit.
        if (!QFileInfo::exists(base + QStringLiteral(".json")) && !QFileInfo::exists(base + QStringLiteral(".pdf")))
            return base + QStringLiteral(".json");
    }
}

} // namespace oblivo
