#pragma once
#include <QString>
#include <functional>

class QObject;

namespace oblivo {

class Stopwatch;

// What the wipe engine, the workflow and the format driver report to: the task log,
// status line, progress bar, toolbar buttons, the running/stop flags and the wipe's
// stopwatch. The main window implements it; the command-line tool has a console one.
//
// Everything but addTaskLine and runOnUiThread is called on the user-interface thread.
class WipeDisplay {
public:
    virtual ~WipeDisplay() = default;

    // Appends one line (icon 0 information, 1 warning or failure). Callable from any
    // thread: the append happens on the user-interface thread, in call order, and the
    // call returns when it is done.
    virtual void addTaskLine(const QString &text, int icon) = 0;
    // A line about a cluster of a drive (a range that does not hold the last pass): a
    // window lets the user open it in the cluster viewer. Plain text elsewhere.
    virtual void addClusterTaskLine(const QString &text, int icon, QChar letter, qint64 cluster)
    {
        (void)letter;
        (void)cluster;
        addTaskLine(text, icon);
    }

    virtual void setStatusLine(const QString &text) = 0;
    virtual QString statusLine() const = 0;
    // A status that only moves figures on (a percentage, the bytes so far); a display
    // that writes lines into a log may skip some of them.
    virtual void setProgressStatus(const QString &text) { setStatusLine(text); }

    virtual void setProgressMinimum(int value) = 0;
    virtual void setProgressMaximum(int value) = 0;
    virtual void setProgressPosition(int value) = 0;
    virtual int progressMinimum() const = 0;
    virtual int progressMaximum() const = 0;
    virtual int progressPosition() const = 0;

    // Toolbar: "  Wipe Disk   " (wipeButton), "Stop" (stopButton), "View Data" (viewDataButton),
    // "Refresh" (refreshButton), "Settings" (settingsButton).
    virtual void setStartWipeVisible(bool visible) = 0;
    virtual void setStartWipeEnabled(bool enabled) = 0;
    virtual void setStopVisible(bool visible) = 0;
    virtual void setVerifyEnabled(bool enabled) = 0;
    virtual void setRefreshEnabled(bool enabled) = 0;
    virtual void setOptionsEnabled(bool enabled) = 0;

    virtual void setWipeRunning(bool running) = 0;
    virtual bool wipeRunning() const = 0;
    virtual bool stopRequested() const = 0;

    virtual Stopwatch &wipeWatch() = 0;

    // The object living on the user-interface thread; hand-offs run there.
    virtual QObject *uiContext() = 0;

    // Runs step on the user-interface thread and returns when it has run
    // (directly when already on that thread).
    void runOnUiThread(const std::function<void()> &step);
};

} // namespace oblivo
