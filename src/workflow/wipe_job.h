#pragma once
// One wipe, the same for the window and the command line: it checks that the letter
// still names the volume the user confirmed, formats it through the console formatter
// (which checks the same again before it writes), proves that the format happened, and
// fills the fresh volume's free space with the fill worker at the chosen priority. A fill
// alone (no format) takes the same way from the pin check on: read-back and report too.
#include "engine/wiper.h"
#include "platform/pinned_volume.h"
#include "report/wipe_report.h"
#include "workflow/format_driver.h"
#include "workflow/job_display.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

namespace oblivo {

class WipeDisplay;

// The typed confirmation: letters a-z upper-cased, nothing trimmed, equal to "ERASE ALL".
bool isEraseConfirmation(const QString &typed);

// The formatter's file-system name ("NTFS", "FAT", "FAT32", "exFAT") to libblkid's type.
QString probedTypeOf(const QString &fileSystem);

struct WipeRequest {
    PinnedVolume volume;     // what the user confirmed
    QString fileSystem = QStringLiteral("NTFS");
    bool quick = true;
    QString label;           // the new label; empty keeps the current one
    int method = 0;
    QString methodCaption;
    int priorityItem = -1;   // the settings' thread-priority item, -1 for none
    // False: fill the mounted volume as it is, no format (the caller has applied its own
    // rules of what may be filled; the pin is checked all the same).
    bool format = true;
    bool verify = false;     // read the free space back after the last pass
    QString reportPath;      // FILE.json for the report (the PDF goes beside it); empty: none
};

// Writes the printable report; empty on success, else why not. The job itself stays on
// QtCore, so the owner (window, command line) hands this in.
using ReportPdfWriter = std::function<QString(const WipeReport &report, const QString &pdfPath)>;

class WipeJob : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        NotStarted, Running, Refused, FormatFailed, formatStopped, NotMounted, Completed, Stopped, Failed,
        VerifyFailed // passes done, but the read-back found clusters that do not hold the last pass
    };

    explicit WipeJob(WipeDisplay &display, QObject *parent = nullptr);
    ~WipeJob() override;

    FormatDriver &driver() { return m_driver; }
    // What the job reports through: the owner's display, with the bar over the whole job.
    JobDisplay &jobDisplay() { return m_jobDisplay; }
    // The tray hint during the format: the whole job's percentage and the formatter's.
    void setTrayHint(std::function<void(const QString &)> hint);
    // Called when the fill ends or the job ends without one (the owner may restore its buttons).
    void setRestorePauseMs(int ms) { m_restorePauseMs = ms; }
    // The fill's file operations (tests put a disk that loses writes here); the system's by default.
    void setFileOps(WipeFileOps *ops) { m_fileOps = ops; }
    void setReportPdfWriter(ReportPdfWriter writer) { m_pdfWriter = std::move(writer); }

    // Formats and, when the format succeeded, starts the fill. Returns when the format
    // has ended; the fill goes on in its worker and finished() follows at the very end.
    void run(const WipeRequest &request);
    // Ends a running format (Stop, Close, Ctrl+C).
    void stopFormat();

    bool formatRunning() const { return m_driver.formatterRunning(); }
    bool fillRunning() const { return (m_worker && m_worker->isRunning()) || m_verifying; }
    bool verifying() const { return m_verifying; }
    bool isActive() const { return m_outcome == Outcome::Running; }
    FreeSpaceWiper *worker() const { return m_worker; }
    Outcome outcome() const { return m_outcome; }
    QString failureText() const { return m_failure; }
    const WipeRequest &request() const { return m_request; }
    // The report of the last run (once finished() came); its files, when written.
    const WipeReport &report() const { return m_report; }
    QString reportJsonPath() const { return m_reportWritten ? m_request.reportPath : QString(); }
    QString reportPdfPath() const { return m_reportWritten ? m_reportPdf : QString(); }

signals:
    void finished();

private:
    void startFill();
    void fillEnded();
    void startVerification();
    void verificationEnded();
    void end(Outcome outcome, const QString &failure = QString());
    void showIdleToolbar();
    void showBusyToolbar();
    void writeReport();

    JobDisplay m_jobDisplay;
    WipeDisplay &m_display; // m_jobDisplay
    FormatDriver m_driver;
    WipeRequest m_request;
    QPointer<FreeSpaceWiper> m_worker;
    Outcome m_outcome = Outcome::NotStarted;
    QString m_failure;
    int m_restorePauseMs = -1;
    WipeFileOps *m_fileOps = nullptr;
    ReportPdfWriter m_pdfWriter;
    WipeReport m_report;
    bool m_reportWritten = false;
    QString m_reportPdf;
    bool m_formatted = false;
    Volume m_formattedVolume;
    // The read-back runs in a thread of its own.
    bool m_verifying = false;
    std::unique_ptr<QThread> m_verifyThread;
    std::atomic_bool m_verifyStop{false};
    QTimer m_stopWatch;
    ReportVerification m_verification;
};

} // namespace oblivo
