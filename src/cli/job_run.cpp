/*
 * Starts the job and spins short local event loops until its finished signal has set the flag.
 */
#include "cli/job_run.h"

#include "report/report_pdf.h"

#include <QEventLoop>
#include <QTimer>

namespace oblivo::cli {

void runJobToEnd(WipeJob &job, const WipeRequest &request)
{
    job.setReportPdfWriter([](const WipeReport &report, const QString &pdf) { return writeReportPdf(report, pdf); });
    bool ended = false;
    QObject::connect(&job, &WipeJob::finished, [&] { ended = true; });
    job.run(request);
    while (!ended) {
        QEventLoop pass;
        QObject::connect(&job, &WipeJob::finished, &pass, &QEventLoop::quit);
        // The timer bounds each pass, so a finish that arrives between passes is still seen by the
        // loop test.
        QTimer::singleShot(200, &pass, &QEventLoop::quit);
        pass.exec();
    }
}

} // namespace oblivo::cli
