// Job events and single button writes in, the toolbar's buttons out.
#include "app/toolbar_adapter.h"

#include <QTest>

using namespace oblivo;

namespace {
// The arguments go into the braces in order, so they must follow the declaration order of
// ToolbarState's fields: Start visible, Start enabled, Stop visible, then Verify, Refresh and
// Options enabled.
ToolbarState state(bool startVisible, bool startEnabled, bool stopVisible, bool verify, bool refresh, bool options)
{
    return {startVisible, startEnabled, stopVisible, verify, refresh, options};
}
} // namespace

// Registers ToolbarState with Qt's meta-type system so it can serve as a QTest data column and be
// read back with QFETCH.
Q_DECLARE_METATYPE(ToolbarState)

class TestToolbarAdapter : public QObject {
    Q_OBJECT
private slots:
    // Each row is a sequence of event tokens, replayed on a fresh adapter, and the six button
    // flags expected afterwards.
    void shown_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<ToolbarState>("expected");
        const ToolbarState idle = state(true, true, false, true, true, true);
        const ToolbarState busy = state(false, false, true, false, false, false);
        QTest::newRow("start, drive selected") << QStringList{"select"} << idle;
        // With no drive selected Start stays visible but disabled and Verify is off, while Refresh
        // and Options stay on.
        QTest::newRow("start, nothing selected") << QStringList{} << state(true, false, false, false, true, true);
        QTest::newRow("job running") << QStringList{"select", "started"} << busy;
        QTest::newRow("job ended") << QStringList{"select", "started", "ended"} << idle;
        // The drive goes while the job runs: the end of the job brings back the idle layout, but
        // Start and Verify stay off for want of a drive.
        QTest::newRow("ended with the drive gone") << QStringList{"select", "started", "unselect", "ended"}
                                                   << state(true, false, false, false, true, true);
        // The engine's single writes: the fill shows Stop, its end the idle buttons.
        QTest::newRow("single writes") << QStringList{"select", "verify0", "refresh0", "options0", "start-hidden", "stop-shown"}
                                       << busy;
        // No drive is ever selected here, so the adapter must hold Start disabled even when a
        // single write asks to enable it.
        QTest::newRow("a write cannot enable Wipe Disk without a drive")
            << QStringList{"started", "ended", "start-enabled"} << state(true, false, false, false, true, true);
    }
    void shown()
    {
        QFETCH(QStringList, events);
        // A new adapter for every row, so no state carries over from the row before.
        ToolbarAdapter adapter;
        for (const QString &e : events) {
            // Each token maps to one adapter call (start-hidden to two); an unknown token fails
            // the row, so a typo in the data cannot pass silently.
            if (e == QLatin1String("select")) adapter.setDriveSelected(true);
            else if (e == QLatin1String("unselect")) adapter.setDriveSelected(false);
            else if (e == QLatin1String("started")) adapter.jobStarted();
            else if (e == QLatin1String("ended")) adapter.jobEnded();
            else if (e == QLatin1String("verify0")) adapter.setVerifyEnabled(false);
            else if (e == QLatin1String("refresh0")) adapter.setRefreshEnabled(false);
            else if (e == QLatin1String("options0")) adapter.setOptionsEnabled(false);
            else if (e == QLatin1String("start-hidden")) { adapter.setStartVisible(false); adapter.setStartEnabled(false); }
            else if (e == QLatin1String("stop-shown")) adapter.setStopVisible(true);
            else if (e == QLatin1String("start-enabled")) adapter.setStartEnabled(true);
            else QFAIL(qPrintable(e));
        }
        QFETCH(ToolbarState, expected);
        // Compared field by field so that a failure names the button that differs.
        const ToolbarState s = adapter.shown();
        QCOMPARE(s.startVisible, expected.startVisible);
        QCOMPARE(s.startEnabled, expected.startEnabled);
        QCOMPARE(s.stopVisible, expected.stopVisible);
        QCOMPARE(s.verifyEnabled, expected.verifyEnabled);
        QCOMPARE(s.refreshEnabled, expected.refreshEnabled);
        QCOMPARE(s.optionsEnabled, expected.optionsEnabled);
    }
};

QTEST_GUILESS_MAIN(TestToolbarAdapter)
#include "test_toolbar_adapter.moc"
