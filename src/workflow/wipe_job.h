#pragma once
// One wipe, the same for the window and the command line: it checks that the letter
// still names the volume the user confirmed, formats it through the console formatter
// (which checks the same again before it writes), proves that the format happened, and
// fills the fresh volume's free space with the fill worker at the chosen priority.
#include "engine/wiper.h"
#include "platform/pinned_volume.h"
#include "workflow/format_driver.h"

#include <QObject>
#include <QPointer>
#include <functional>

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
};

class WipeJob : public QObject {
    Q_OBJECT
public:
    enum class Outcome { NotStarted, Running, Refused, FormatFailed, FormatStopped, NotMounted, Completed, Stopped, Failed };

    explicit WipeJob(WipeDisplay &display, QObject *parent = nullptr);
    ~WipeJob() override;

    FormatDriver &driver() { return m_driver; }
    void setTrayHint(std::function<void(const QString &)> hint) { m_driver.trayHint = std::move(hint); }
    // Called when the fill ends or the job ends without one (the owner may restore its buttons).
    void setRestorePauseMs(int ms) { m_restorePauseMs = ms; }

    // Formats and, when the format succeeded, starts the fill. Returns when the format
    // has ended; the fill goes on in its worker and finished() follows at the very end.
    void run(const WipeRequest &request);
    // Ends a running format (Stop, Close, Ctrl+C).
    void stopFormat();

    bool formatRunning() const { return m_driver.formatterRunning(); }
    bool fillRunning() const { return m_worker && m_worker->isRunning(); }
    bool isActive() const { return m_outcome == Outcome::Running; }
    TOblivoWiper *worker() const { return m_worker; }
    Outcome outcome() const { return m_outcome; }
    QString failureText() const { return m_failure; }
    const WipeRequest &request() const { return m_request; }

signals:
    void finished();

private:
    void startFill();
    void end(Outcome outcome, const QString &failure = QString());
    void showIdleToolbar();

    WipeDisplay &m_display;
    FormatDriver m_driver;
    WipeRequest m_request;
    QPointer<TOblivoWiper> m_worker;
    Outcome m_outcome = Outcome::NotStarted;
    QString m_failure;
    int m_restorePauseMs = -1;
};

} // namespace oblivo
