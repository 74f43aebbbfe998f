#pragma once
#include "engine/stopwatch.h"
#include "engine/wipe_display.h"

#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <cstdio>

namespace oblivo {

// The wipe display of the command line: task-log lines on stdout as they come, the
// status line redrawn in place on a terminal. Elsewhere (a pipe, a log file) every status
// is a plain line, except that figures moving on are written at most every few seconds.
class ConsoleWipeDisplay : public QObject, public WipeDisplay {
    Q_OBJECT
public:
    explicit ConsoleWipeDisplay(std::FILE *stream = stdout, QObject *parent = nullptr);
    ~ConsoleWipeDisplay() override;

    void addTaskLine(const QString &text, int icon) override;
    void setStatusLine(const QString &text) override;
    void setProgressStatus(const QString &text) override;
    QString statusLine() const override { return m_status; }
    void setProgressMinimum(int value) override { m_min = value; }
    void setProgressMaximum(int value) override { m_max = value; }
    void setProgressPosition(int value) override;
    int progressMinimum() const override { return m_min; }
    int progressMaximum() const override { return m_max; }
    int progressPosition() const override { return m_pos; }
    void setStartWipeVisible(bool) override {}
    void setStartWipeEnabled(bool) override {}
    void setStopVisible(bool) override {}
    void setVerifyEnabled(bool) override {}
    void setRefreshEnabled(bool) override {}
    void setOptionsEnabled(bool) override {}
    void setWipeRunning(bool running) override { m_running = running; }
    bool wipeRunning() const override { return m_running; }
    bool stopRequested() const override { return m_stop.load(); }
    Stopwatch &wipeWatch() override { return m_watch; }
    QObject *uiContext() override { return this; }

    // Async-signal-safe: only sets a flag, read at the next progress report.
    void requestStop() { m_stop.store(true); }
    // Ends the redrawn status line with a line break.
    void finishStatus();

    static constexpr int kPlainStatusEveryMs = 5000;

private:
    void redraw();
    QString decoratedStatus() const;

    std::FILE *m_stream;
    bool m_terminal;
    bool m_statusShown = false;
    // Plain output: when the last status line was written, and its text before the figures.
    QElapsedTimer m_lastPlain;
    QString m_lastPlainKind;
    QString m_status;
    int m_min = 0, m_max = 100, m_pos = 0;
    bool m_running = false;
    std::atomic<bool> m_stop{false};
    Stopwatch m_watch;
};

} // namespace oblivo
