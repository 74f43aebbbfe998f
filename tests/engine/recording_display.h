/*
 * Records everything a wipe engine sends to its display so tests can check it afterwards. Task
 * lines are moved onto the thread that owns the object, while status, progress and button state
 * are stored straight from whichever thread calls. All state sits in public fields that tests read
 * and set. The onStatus hook lets a test react to each status report, for example by setting stop
 * to cancel the run.
 */
#pragma once
// A wipe display that records what the engine shows, living on the test's main thread.
#include "engine/stopwatch.h"
#include "engine/wipe_display.h"

#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <functional>

namespace oblivo::test {

class RecordingDisplay : public QObject, public WipeDisplay {
public:
    struct Line {
        QString text;
        int icon;
        bool onUiThread;
    };

    void addTaskLine(const QString &text, int icon) override
    {
        if (QThread::currentThread() != thread()) {
            // A call from another thread is re-run on the owning thread, and the caller waits
            // until it finishes. Capturing by reference is sound only because of that wait, which
            // keeps text and icon alive. The owning thread's event loop must be running, or the
            // caller stays blocked.
            QMetaObject::invokeMethod(this, [&] { addTaskLine(text, icon); }, Qt::BlockingQueuedConnection);
            return;
        }
        lines.append({text, icon, QThread::currentThread() == thread()});
    }
    void setStatusLine(const QString &text) override
    {
        status = text;
        // Each status is kept in order. The hook then runs on the calling thread, so it already
        // sees the new status.
        statusHistory.append(text);
        if (onStatus)
            onStatus(*this);
    }
    QString statusLine() const override { return status; }
    void setProgressMinimum(int v) override { min = v; }
    void setProgressMaximum(int v) override { max = v; }
    void setProgressPosition(int v) override { pos = v; }
    int progressMinimum() const override { return min; }
    int progressMaximum() const override { return max; }
    int progressPosition() const override { return pos; }
    void setStartWipeVisible(bool v) override { startVisible = v; }
    void setStartWipeEnabled(bool v) override { startEnabled = v; }
    void setStopVisible(bool v) override { stopVisible = v; }
    void setVerifyEnabled(bool v) override { verifyEnabled = v; }
    void setRefreshEnabled(bool v) override { refreshEnabled = v; }
    void setOptionsEnabled(bool v) override { optionsEnabled = v; }
    void setWipeRunning(bool v) override
    {
        running = v;
        // Counts how often running was switched on; switching it off leaves the count alone.
        if (v)
            ++runningSet;
    }
    bool wipeRunning() const override { return running; }
    bool stopRequested() const override { return stop; }
    Stopwatch &wipeWatch() override { return watch; }
    QObject *uiContext() override { return this; }

    QStringList texts() const
    {
        QStringList out;
        for (const Line &l : lines)
            out << l.text;
        return out;
    }

    QList<Line> lines;
    QString status;
    QStringList statusHistory;
    std::function<void(RecordingDisplay &)> onStatus;
    int min = 0, max = 100, pos = 0;
    bool startVisible = true, startEnabled = true, stopVisible = false;
    bool verifyEnabled = false, refreshEnabled = false, optionsEnabled = false;
    // stop is what stopRequested returns; a test sets it, directly or from onStatus, to ask the
    // wipe to end.
    bool running = false, stop = false;
    int runningSet = 0;
    Stopwatch watch;
};

} // namespace oblivo::test
