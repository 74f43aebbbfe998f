/*
 * Checks the text shown during a wipe: byte sizes formatted in two locales, elapsed seconds as
 * hours:minutes:seconds, and a Stopwatch driven by a fake millisecond tick. The tick is a 32-bit
 * counter that the test moves by hand through a wrap. This shows how starting, restarting and
 * stopping change the elapsed value the watch reports.
 */
#include "base/byte_size.h"
#include "engine/stopwatch.h"

#include <QTest>

using namespace oblivo;

class TestProgressText : public QObject {
    Q_OBJECT
private slots:
    void formatByteSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("comma");
        QTest::newRow("0") << qint64(0) << "0 bytes" << "0 bytes";
        QTest::newRow("1000") << qint64(1000) << "1000 bytes" << "1000 bytes";
        QTest::newRow("1023") << qint64(1023) << "1023 bytes" << "1023 bytes";
        QTest::newRow("1024") << qint64(1024) << "1 KB" << "1 KB";
        // 1536 / 1024 = 1.5, written with the locale's decimal separator.
        QTest::newRow("1536") << qint64(1536) << "1.5 KB" << "1,5 KB";
        // One byte short of 1 MiB stays in KB and rounds up to 1024 rather than moving to MB.
        QTest::newRow("1048575") << qint64(1048575) << "1024 KB" << "1024 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1 MB" << "1 MB";
        QTest::newRow("50 MiB") << qint64(52428800) << "50 MB" << "50 MB";
        // 8e9 / 2^30 ≈ 7.4506, shown with two decimals.
        QTest::newRow("8e9") << qint64(8000000000) << "7.45 GB" << "7,45 GB";
        QTest::newRow("5 GiB") << qint64(5368709120) << "5 GB" << "5 GB";
        QTest::newRow("negative") << qint64(-5) << "-5 bytes" << "-5 bytes";
        // 2^40 bytes stays in GB as 1024, so GB is the largest unit used.
        QTest::newRow("huge") << qint64(1) * (qint64(1) << 40) << "1024 GB" << "1024 GB";
    }

    void formatByteSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, point);
        QFETCH(QString, comma);
        QCOMPARE(FormatByteSize(bytes, QLocale(QLocale::English, QLocale::UnitedStates)), point);
        QCOMPARE(FormatByteSize(bytes, QLocale(QLocale::German, QLocale::Germany)), comma);
    }

    void elapsedText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00:00:00";
        QTest::newRow("3725") << 3725 << "01:02:05";
        QTest::newRow("42:17") << 2537 << "00:42:17";
        // Hours are not wrapped at 24 and may run past two digits.
        QTest::newRow("100h") << 360000 << "100:00:00";
    }

    void elapsedText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(oblivo::elapsedText(seconds), text);
    }

    void stopwatch()
    {
        // 256 ms below the 32-bit limit, so the first 300 ms step already wraps.
        uint32_t tick = 0xFFFFFF00u; // wraps during the test
        Stopwatch watch([&tick] { return tick; });

        watch.reset();
        QCOMPARE(watch.elapsedSeconds(), 0); // reset, never started
        QCOMPARE(watch.elapsedText(), QStringLiteral("00:00:00"));

        watch.start();
        tick += 300;
        QCOMPARE(watch.elapsedSeconds(), 1); // under a second counts as one

        tick += 1000;
        watch.start(); // a second Start keeps the first start time
        tick += 1000;
        // 300 + 1000 + 1000 = 2300 ms counted from the first start, truncated to 2 s.
        QCOMPARE(watch.elapsedSeconds(), 2); // 2300 ms across the wrap

        watch.stop();
        tick += 60000;
        QCOMPARE(watch.elapsedSeconds(), 2); // stopped: no more updates
        QVERIFY(!watch.running());

        // A difference of 2^31 ms or more reads as negative: the last value stays.
        watch.start();
        tick += 5000;
        // Start after stop takes a new start time, so the 60 s spent stopped are not counted.
        QCOMPARE(watch.elapsedSeconds(), 5);
        tick += 0x80000000u;
        // 5000 + 2^31 ms reads as a negative difference, so the 5 s shown before is kept.
        QCOMPARE(watch.elapsedSeconds(), 5);
    }
};

QTEST_GUILESS_MAIN(TestProgressText)
#include "test_progress_text.moc"
