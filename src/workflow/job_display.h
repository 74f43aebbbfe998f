#pragma once
// The display a wipe job reports through. The task log, the buttons and the flags go
// straight on to the window or the console; the bar shows the whole job (format, every
// pass, read-back) and, during the fill, bar and status are refreshed on a timer from
// the worker's counters, so a slow method does not leave them still between reports.
#include "engine/wipe_display.h"
#include "engine/wiper.h"
#include "workflow/job_progress.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace oblivo {

class JobDisplay : public QObject, public WipeDisplay {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 250;

    explicit JobDisplay(WipeDisplay &target, JobProgress::Clock clock = {}, QObject *parent = nullptr);

    WipeDisplay &target() { return m_target; }
    // From here to end() the bar shows the whole job.
    void begin(const JobProgress::Plan &plan);
    // The worker is about to run: bar and status follow its counters until fillEnded().
    void followFill(FreeSpaceWiper *worker);
    // The worker has finished. A completed fill shows its own closing status; otherwise
    // the last figures stay.
    void fillEnded(bool completed);
    void showVerification(int64_t done, int64_t total);
    // The job is over: the bar full when it completed; empty when a fill had begun and
    // did not complete (stopped, failed); left as it is when no fill began.
    void end(bool completed);
    bool live() const { return m_live; }
    JobProgress::Figures figures() { return m_progress.figures(); }
    // One refresh of bar and status from the worker's counters (the timer's step).
    void refresh();

    // WipeDisplay.
    void addTaskLine(const QString &text, int icon) override { m_target.addTaskLine(text, icon); }
    void addClusterTaskLine(const QString &text, int icon, QChar letter, qint64 cluster) override
    {
        m_target.addClusterTaskLine(text, icon, letter, cluster);
    }
    void setStatusLine(const QString &text) override;
    void setProgressStatus(const QString &text) override;
    QString statusLine() const override;
    void setProgressMinimum(int value) override;
    void setProgressMaximum(int value) override;
    void setProgressPosition(int value) override;
    int progressMinimum() const override;
    int progressMaximum() const override;
    int progressPosition() const override;
    void setStartWipeVisible(bool visible) override { m_target.setStartWipeVisible(visible); }
    void setStartWipeEnabled(bool enabled) override { m_target.setStartWipeEnabled(enabled); }
    void setStopVisible(bool visible) override { m_target.setStopVisible(visible); }
    void setVerifyEnabled(bool enabled) override { m_target.setVerifyEnabled(enabled); }
    void setRefreshEnabled(bool enabled) override { m_target.setRefreshEnabled(enabled); }
    void setOptionsEnabled(bool enabled) override { m_target.setOptionsEnabled(enabled); }
    void setWipeRunning(bool running) override { m_target.setWipeRunning(running); }
    bool wipeRunning() const override { return m_target.wipeRunning(); }
    bool stopRequested() const override { return m_target.stopRequested(); }
    Stopwatch &wipeWatch() override { return m_target.wipeWatch(); }
    QObject *uiContext() override { return m_target.uiContext(); }

private:
    void showPosition(int position);
    QString elapsedText() const;

    WipeDisplay &m_target;
    JobProgress::Clock m_clock;
    JobProgress m_progress;
    QTimer m_timer;
    QPointer<FreeSpaceWiper> m_worker;
    bool m_live = false;
    bool m_following = false;   // the fill owns bar and status
    bool m_fillBegan = false;
    int64_t m_startMs = 0;
    // What the engine and the formatter set while the job owns the bar, as they set it.
    int m_min = 0, m_max = 100, m_pos = 0;
    QString m_engineStatus;
};

} // namespace oblivo
