// The whole job's figures over a clock the test moves: share of the job, pass, write
// speed and time left, and the status line they make; then the same figures on a
// display, refreshed while the slowest method fills a loop volume.
#include "engine/erase_methods.h"
#include "engine/recording_display.h"
#include "platform/user_registry.h"
#include "support/scratch_volume.h"
#include "workflow/job_display.h"
#include "workflow/job_progress.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace oblivo;

namespace {

// One event per item: "TIME format PERCENT", "TIME fill FREE WRITTEN PASS PASSES",
// "TIME verify DONE TOTAL", "TIME finish".
JobProgress::Figures play(const JobProgress::Plan &plan, const QString &script)
{
    int64_t now = 0;
    JobProgress progress([&now] { return now; });
    progress.start(plan);
    for (const QString &item : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList w = item.simplified().split(QLatin1Char(' '));
        now = w[0].toLongLong();
        if (w[1] == QLatin1String("format"))
            progress.formatProgress(w[2].toInt());
        else if (w[1] == QLatin1String("fill"))
            progress.fillProgress(w[2].toLongLong(), w[3].toLongLong(), w[4].toInt(), w[5].toInt());
        else if (w[1] == QLatin1String("verify"))
            progress.verifyProgress(w[2].toLongLong(), w[3].toLongLong());
        else if (w[1] == QLatin1String("finish"))
            progress.finish();
        else
            qFatal("bad event %s", qPrintable(item));
        progress.figures(); // as the display reads them after every change
    }
    return progress.figures();
}

JobProgress::Plan plan(int64_t formatBytes, int64_t freeBytes, int passes, bool verify, bool format = true)
{
    JobProgress::Plan p;
    p.formatBytes = formatBytes;
    p.freeBytes = freeBytes;
    p.passes = passes;
    p.verify = verify;
    p.format = format;
    return p;
}

constexpr int64_t k8GiB = int64_t(8) << 30;

} // namespace

Q_DECLARE_METATYPE(JobProgress::Plan)

class TestJobProgress : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(m_settingsDir.isValid());
        setUserRegistryFile(m_settingsDir.filePath(QStringLiteral("registry.conf")));
    }

    void figures_data()
    {
        QTest::addColumn<JobProgress::Plan>("plan");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("position"); // tenths of a percent of the whole job
        QTest::addColumn<int>("pass");
        QTest::addColumn<qint64>("speed");
        QTest::addColumn<qint64>("remaining");

        // A full format weighs what it writes; no estimate from its first seconds.
        QTest::newRow("full format, early") << plan(1000, 1000, 1, false) << "2000 format 50" << 250 << 0 << qint64(-1) << qint64(-1);
        QTest::newRow("full format, settled") << plan(1000, 1000, 1, false) << "4000 format 50" << 250 << 0 << qint64(-1) << qint64(12);
        // A quick format is a sliver of the job, too small to estimate from.
        QTest::newRow("quick format half done") << plan(0, 1000, 3, true) << "10000 format 50" << 2 << 0 << qint64(-1) << qint64(-1);
        // 35 passes over 8 GiB at 80 MB/s: the bar moves within the first window, the speed
        // counts every pass, and the time left waits for 1 % of the job.
        QTest::newRow("35 passes, 20 s") << plan(0, k8GiB, 35, false, false) << "0 fill 8589934592 0 1 35; 20000 fill 8589934592 1600000000 3 35"
                                         << 5 << 3 << qint64(80000000) << qint64(-1);
        QTest::newRow("35 passes, 60 s") << plan(0, k8GiB, 35, false, false) << "0 fill 8589934592 0 1 35; 60000 fill 8589934592 4800000000 17 35"
                                         << 15 << 17 << qint64(80000000) << qint64(3698);
        QTest::newRow("speed not in the first second") << plan(0, 1000, 1, false, false) << "0 fill 1000 0 1 1; 500 fill 1000 500 1 1"
                                                       << 500 << 1 << qint64(-1) << qint64(-1);
        // Format, two passes, read-back: each phase in its place.
        QTest::newRow("second pass") << plan(1000, 1000, 2, true) << "1000 format 100; 1000 fill 1000 0 1 2; 5000 fill 1000 1000 2 2"
                                     << 500 << 2 << qint64(250) << qint64(8);
        QTest::newRow("read-back half way") << plan(1000, 1000, 2, true)
                                            << "1000 format 100; 1000 fill 1000 0 1 2; 6000 fill 1000 2000 2 2; 6000 verify 0 500; 10000 verify 250 500"
                                            << 875 << 0 << qint64(62) << qint64(4);
        // The fill finds more free space than guessed: the share shrinks, the bar stays.
        QTest::newRow("bar never goes back") << plan(1000, 1000, 1, false) << "1000 format 100; 1000 fill 3000 0 1 1" << 500 << 1 << qint64(-1) << qint64(-1);
        // A file system that takes more than it said was free: full, not beyond.
        QTest::newRow("more written than free") << plan(0, 1000, 1, false, false) << "0 fill 1000 0 1 1; 2000 fill 1000 1500 1 1"
                                                << 1000 << 1 << qint64(750) << qint64(-1);
        QTest::newRow("finished") << plan(1000, 1000, 1, true) << "1000 format 100; 1000 fill 1000 0 1 1; 9000 fill 1000 1000 1 1; 9500 finish"
                                  << 1000 << 0 << qint64(-1) << qint64(-1);
        QTest::newRow("empty volume") << plan(0, 0, 7, false, false) << "0 fill 0 0 1 7; 5000 fill 0 0 1 7" << 0 << 1 << qint64(-1) << qint64(-1);
    }

    void figures()
    {
        QFETCH(JobProgress::Plan, plan);
        QFETCH(QString, script);
        QFETCH(int, position);
        QFETCH(int, pass);
        QFETCH(qint64, speed);
        QFETCH(qint64, remaining);
        const JobProgress::Figures f = play(plan, script);
        QCOMPARE(f.position, position);
        QCOMPARE(f.pass, pass);
        QCOMPARE(f.bytesPerSecond, speed);
        QCOMPARE(f.remainingSeconds, remaining);
    }

    // The status keeps its form and adds what is known.
    void statusText_data()
    {
        QTest::addColumn<qint64>("speed");
        QTest::addColumn<int>("passes");
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<QString>("text");
        const QString head = QStringLiteral("  Completed:  50 MB of 7.45 GB        Elapsed Time: 00:00:10");
        QTest::newRow("all known") << qint64(5242880) << 7 << qint64(3725)
                                   << head + "         Speed: 5 MB/s    Pass 3 of 7    Remaining: 01:02:05";
        QTest::newRow("not settled") << qint64(5242880) << 7 << qint64(-1) << head + "         Speed: 5 MB/s    Pass 3 of 7";
        QTest::newRow("nothing yet") << qint64(-1) << 0 << qint64(-1) << head;
    }

    void statusText()
    {
        QFETCH(qint64, speed);
        QFETCH(int, passes);
        QFETCH(qint64, remaining);
        QFETCH(QString, text);
        JobProgress::Figures f;
        f.bytesPerSecond = speed;
        f.pass = passes > 0 ? 3 : 0;
        f.passes = passes;
        f.remainingSeconds = remaining;
        QCOMPARE(fillStatusText(52428800, 8000000000, QStringLiteral("00:00:10"), f), text);
    }

    // 35 passes on ext4: the bar and the pass move before a single chunk has had all its
    // passes (the engine's own report is 50 MiB of free space away), at least twice a
    // second; after the stop the bar is empty.
    void refreshesBetweenReports()
    {
        test::ScratchOptions options;
        options.fs = test::ScratchFs::Ext4;
        options.size = 256 << 20;
        OBLIVO_REQUIRE_SCRATCH(options);
        test::ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));

        test::RecordingDisplay display;
        JobDisplay job(display);
        WipeTarget target;
        target.rootPath = QStringLiteral("T:\\");
        target.mountPoint = volume.mountPoint();
        FreeSpaceWiper worker(job, target, 6, MethodCaption(6));
        worker.setRestorePauseMs(0);

        QElapsedTimer clock;
        QList<qint64> refreshes;
        bool movedBeforeFirstChunk = false;
        display.onStatus = [&](test::RecordingDisplay &d) {
            if (!d.status.contains(QLatin1String("Pass ")))
                return;
            refreshes << clock.elapsed();
            if (worker.liveFigures().completed == 0 && d.pos > 0 && d.status.contains(QLatin1String(" of 35")))
                movedBeforeFirstChunk = true;
        };
        JobProgress::Plan plan;
        plan.format = false;
        plan.passes = PassCount(6);
        job.begin(plan);
        job.followFill(&worker);
        clock.start();
        worker.start();
        QTest::qWait(3000);
        display.stop = true;
        QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), 60000);
        const bool completed = worker.outcome() == FreeSpaceWiper::Outcome::Completed;
        job.fillEnded(completed);
        job.end(completed);

        QCOMPARE(worker.outcome(), FreeSpaceWiper::Outcome::Cancelled);
        QVERIFY(movedBeforeFirstChunk);
        QVERIFY(refreshes.size() >= 2);
        const qint64 span = refreshes.last() - refreshes.first();
        QVERIFY2(refreshes.size() - 1 >= span / 500,
                 qPrintable(QStringLiteral("%1 refreshes in %2 ms").arg(refreshes.size()).arg(span)));
        QCOMPARE(display.pos, 0);
        QVERIFY(display.texts().contains(QStringLiteral("Stopped.")));
    }

private:
    QTemporaryDir m_settingsDir;
};

QTEST_GUILESS_MAIN(TestJobProgress)
#include "test_job_progress.moc"
