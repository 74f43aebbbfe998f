#pragma once
// The printable form of a report (PDF, made with QPdfWriter). Needs a QGuiApplication.
#include "report/wipe_report.h"

#include <QString>

namespace oblivo {

// The report as an HTML page, the text of the PDF.
QString reportHtml(const WipeReport &report);

// Writes the PDF; empty on success, else why not.
QString writeReportPdf(const WipeReport &report, const QString &path);


} // namespace oblivo
