// The worker's priority on Windows: each settings item gives the system's thread priority
// value, and applying it changes the calling thread only (the Linux sibling is in
// test_wipe_workflow's priorityMapping).
#include "workflow/worker_priority.h"

#include <QTest>
#include <QThread>

#include <windows.h>

using namespace oblivo;

class TestWorkerPriorityWindows : public QObject {
    Q_OBJECT
private slots:
    // Items 0 to 5 map to Windows thread priority values in the order listed. Item 1 maps to
    // BELOW_NORMAL and item 2 to LOWEST. Item -1 falls back to BELOW_NORMAL, the same value as
    // item 1.
    void apply_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("systemValue");
        QTest::newRow("Idle") << 0 << THREAD_PRIORITY_IDLE;
        QTest::newRow("Lowest") << 1 << THREAD_PRIORITY_BELOW_NORMAL;
        QTest::newRow("Lower") << 2 << THREAD_PRIORITY_LOWEST;
        QTest::newRow("Normal") << 3 << THREAD_PRIORITY_NORMAL;
        QTest::newRow("Higher") << 4 << THREAD_PRIORITY_ABOVE_NORMAL;
        QTest::newRow("Highest") << 5 << THREAD_PRIORITY_HIGHEST;
        QTest::newRow("no item") << -1 << THREAD_PRIORITY_BELOW_NORMAL;
    }

    void apply()
    {
        QFETCH(int, item);
        QFETCH(int, systemValue);
        const WorkerPriority p = workerPriorityFor(item);
        // The WorkerPriority value is the Windows priority constant itself.
        QCOMPARE(int(p), systemValue);
        const int before = GetThreadPriority(GetCurrentThread());
        bool applied = false;
        // The error value makes the check fail if the thread never ran.
        int seen = THREAD_PRIORITY_ERROR_RETURN;
        // The priority is applied inside a separate thread and read back there, so the test thread
        // itself is left alone.
        QThread *t = QThread::create([&] {
            applied = applyWorkerPriority(p);
            seen = GetThreadPriority(GetCurrentThread());
        });
        t->start();
        t->wait();
        delete t;
        QVERIFY(applied);
        QCOMPARE(seen, systemValue);
        // The calling thread's priority is unchanged, which shows the change applied only to the
        // worker thread.
        QCOMPARE(GetThreadPriority(GetCurrentThread()), before);
    }
};

QTEST_GUILESS_MAIN(TestWorkerPriorityWindows)
#include "test_worker_priority_windows.moc"
