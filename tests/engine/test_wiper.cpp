// The fill worker on real volumes: tmpfs, ext4 and NTFS (ntfs-3g) on loop devices.
#include "wiper_test_support.h"

#include <QRegularExpression>

using namespace oblivo;
using namespace oblivo::test;

// Runs the free-space fill worker on scratch volumes and checks what it writes, what it leaves
// untouched and what it reports to a RecordingDisplay. Each test needs a scratch volume and is
// skipped through OBLIVO_REQUIRE_SCRATCH when one cannot be made.
class TestWiper : public QObject {
    Q_OBJECT

    QTemporaryDir m_settingsDir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_settingsDir.isValid());
        // Settings are pointed at a file in a temporary directory so no test touches the real user
        // settings.
        setUserRegistryFile(m_settingsDir.filePath(QStringLiteral("registry.conf")));
    }

    void fill_data()
    {
        QTest::addColumn<ScratchFs>("fs");
        QTest::addColumn<int>("method");
        // tmpfs has no backing device, so only the ext4 and NTFS rows check device writes and the
        // unmounted image.
        QTest::newRow("tmpfs, 1 pass") << ScratchFs::Tmpfs << 0;
        QTest::newRow("ext4, 1 pass") << ScratchFs::Ext4 << 0;
        QTest::newRow("ext4, 3 passes") << ScratchFs::Ext4 << 3;
        QTest::newRow("ntfs, 1 pass") << ScratchFs::Ntfs << 0;
        QTest::newRow("ntfs, 3 passes") << ScratchFs::Ntfs << 3;
    }

    void fill()
    {
        QFETCH(ScratchFs, fs);
        QFETCH(int, method);
        ScratchOptions options;
        options.fs = fs;
        // 24 MiB volume.
        options.size = 24 << 20;
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        const QString mp = volume.mountPoint();

        // Files that must survive, and a deleted one whose content must not.
        QByteArray keep(300000, Qt::Uninitialized);
        for (int i = 0; i < keep.size(); ++i)
            keep[i] = char((i * 7 + 3) & 0xFF);
        QVERIFY(QDir(mp).mkdir(QStringLiteral("docs")));
        QVERIFY(writeFile(mp + QStringLiteral("/docs/keep.bin"), keep));
        QVERIFY(writeFile(mp + QStringLiteral("/keep.txt"), "small file kept\n"));
        QByteArray gone;
        while (gone.size() < (2 << 20))
            gone += kMarker + QByteArray::number(gone.size()) + '\n';
        QVERIFY(writeFile(mp + QStringLiteral("/gone.bin"), gone));
        ::sync();
        QVERIFY(QFile::remove(mp + QStringLiteral("/gone.bin")));
        ::sync();
        const QByteArray keepHash = hashOf(mp + QStringLiteral("/docs/keep.bin"));
        const QByteArray smallHash = hashOf(mp + QStringLiteral("/keep.txt"));
        const int64_t freeBefore = freeBytes(mp);
        // −1 marks a volume without a device; it is only used under the device checks below.
        const qint64 sectorsBefore = volume.device().isEmpty() ? -1 : sectorsWritten(volume.device());

        RecordingDisplay display;
        display.watch.reset();
        display.watch.start();
        FreeSpaceWiper worker(display, targetFor(mp, DriveType::Fixed), method,
                            MethodCaption(method));
        // runToEnd runs the worker until it finishes.
        runToEnd(worker);

        QCOMPARE(worker.outcome(), FreeSpaceWiper::Outcome::Completed);
        const QStringList t = display.texts();
        // A volume on a disk also has its free directory entries and file records reused.
        const bool onDisk = !volume.device().isEmpty();
        // A volume on a disk adds one line about reused directory entries and file records, which
        // makes 5 lines instead of 4.
        QCOMPARE(t.size(), onDisk ? 5 : 4);
        // The target is always shown under the drive name T:\, whatever the mount point.
        QCOMPARE(t[0], QStringLiteral("Start erasing disk T:\\ (") + MethodCaption(method) + QLatin1Char(')'));
        QCOMPARE(t[1], QStringLiteral("Secure erasing disk T:\\"));
        if (onDisk)
            QVERIFY2(QRegularExpression(QStringLiteral("^[1-9][\\d,]* free directory entries and file records overwritten\\.$"))
                         .match(t[2])
                         .hasMatch(),
                     qPrintable(t[2]));
        for (const auto &line : display.lines)
            QCOMPARE(line.icon, 0);
        checkEndedCleanly(display, mp);
        QCOMPARE(display.max, 100);
        QCOMPARE(display.pos, 100);
        QCOMPARE(display.status, QStringLiteral("  Completed:  ") + FormatByteSize(worker.TotalSize)
                                     + QStringLiteral(" of ") + FormatByteSize(worker.TotalSize));
        QCOMPARE(hashOf(mp + QStringLiteral("/docs/keep.bin")), keepHash);
        QCOMPARE(hashOf(mp + QStringLiteral("/keep.txt")), smallHash);
        // At least 90 % of the free space measured before the fill must have been written.
        QVERIFY2(worker.BytesWritten >= freeBefore * 9 / 10,
                 qPrintable(QStringLiteral("filled %1 of %2 free").arg(worker.BytesWritten).arg(freeBefore)));
        // The fill writes whole chunks only.
        QCOMPARE(worker.BytesWritten % kChunkSize, 0);

        if (!volume.device().isEmpty()) {
            // The sector counters count 512-byte sectors.
            const qint64 deviceBytes = (sectorsWritten(volume.device()) - sectorsBefore) * 512;
            // Every pass rewrites the filled bytes, so the device must get at least 98 % of passes
            // × bytes. For 3 passes over 20 MB that is 58.8 MB.
            const qint64 wanted = qint64(PassCount(method)) * worker.BytesWritten * 98 / 100;
            QVERIFY2(deviceBytes >= wanted, qPrintable(QStringLiteral("device received %1 bytes, %2 passes of %3 need %4")
                                                           .arg(deviceBytes).arg(PassCount(method))
                                                           .arg(worker.BytesWritten).arg(wanted)));
            QVERIFY(volume.unmount());
            // The image is scanned only after unmounting, so it holds what reached the device.
            QVERIFY2(!imageContains(volume.image(), kMarker), "deleted content is still on the volume");
        }
    }

    void cancel()
    {
        const ScratchOptions options = tmpfs(40 << 20);
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));

        RecordingDisplay display;
        // Setting stop from the hook cancels at the first status report.
        display.onStatus = [](RecordingDisplay &d) { d.stop = true; }; // stop at the first report
        FreeSpaceWiper worker(display, targetFor(volume.mountPoint(), DriveType::Removable),
                            0, MethodCaption(0));
        runToEnd(worker);

        QCOMPARE(worker.outcome(), FreeSpaceWiper::Outcome::Cancelled);
        // A removable drive reports at the removable interval.
        QCOMPARE(worker.ReportInterval, kRemovableReportInterval);
        int cancelLines = 0;
        for (const auto &line : display.lines)
            if (line.text == QLatin1String("Canceled. Wait for finish...")) {
                ++cancelLines;
                QCOMPARE(line.icon, 1);
            }
        QCOMPARE(cancelLines, 1);
        // Seen before the next window; nothing is written after the first report.
        QCOMPARE(worker.BytesWritten, kRemovableReportInterval);
        // A cancelled fill leaves progress at 0, not 100.
        QCOMPARE(display.pos, 0);
        QCOMPARE(display.texts().last(), QStringLiteral("Stopped."));
    }

    void tinyRemovableReportsEveryChunk()
    {
        // 3 MiB falls in the range where the progress divisor is 1 and a removable drive's
        // interval is 1024.
        const ScratchOptions options = tmpfs(3 << 20);
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));

        RecordingDisplay display;
        int maxAtStart = -1;
        display.onStatus = [&maxAtStart](RecordingDisplay &d) {
            if (maxAtStart < 0)
                maxAtStart = d.max;
        };
        FreeSpaceWiper worker(display, targetFor(volume.mountPoint(), DriveType::Removable),
                            0, MethodCaption(0));
        runToEnd(worker);

        QCOMPARE(worker.outcome(), FreeSpaceWiper::Outcome::Completed);
        QCOMPARE(worker.ProgressDivisor, 1);
        QCOMPARE(worker.ReportInterval, 1024);
        QVERIFY(worker.BytesWritten > 0);
        // With divisor 1 the progress maximum is the total size itself.
        QCOMPARE(maxAtStart, int(worker.TotalSize)); // the whole empty tmpfs is free
        // One report per chunk, then the closing status.
        QCOMPARE(display.statusHistory.size(), int(worker.BytesWritten / kChunkSize) + 1);
        checkEndedCleanly(display, volume.mountPoint());
    }

    void fullVolume()
    {
        const ScratchOptions options = tmpfs(4 << 20);
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        {
            QFile f(volume.mountPoint() + QStringLiteral("/filler"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray block(65536, 'x');
            // Writes until a write comes up short, so the volume is full.
            while (f.write(block) == block.size()) {
            }
        }
        QCOMPARE(freeBytes(volume.mountPoint()), 0);

        RecordingDisplay display;
        FreeSpaceWiper worker(display, targetFor(volume.mountPoint(), DriveType::Fixed),
                            0, MethodCaption(0));
        runToEnd(worker);

        QCOMPARE(worker.outcome(), FreeSpaceWiper::Outcome::Completed);
        // The file system is asked even so: it refuses the first write.
        QVERIFY(worker.filesCreated() <= 1);
        // Nothing fits, yet the fill still counts as Completed.
        QCOMPARE(worker.BytesWritten, 0);
        // Same 4 lines as any fill on a deviceless volume.
        QCOMPARE(display.lines.size(), 4);
        checkEndedCleanly(display, volume.mountPoint());
    }

    void linksAreNotFollowed()
    {
        const ScratchOptions options = tmpfs(8 << 20);
        OBLIVO_REQUIRE_SCRATCH(options);
        QTemporaryDir outside;
        const QByteArray precious = "precious data outside the volume\n";
        // Both outside files start with the same content, so equal hashes later show tmp0001 was
        // not overwritten.
        QVERIFY(writeFile(outside.filePath(QStringLiteral("tmp0001")), precious));
        QVERIFY(writeFile(outside.filePath(QStringLiteral("target.txt")), precious));

        {
            // "$oblivo" is a link to a directory elsewhere: nothing there is touched.
            ScratchVolume volume(options);
            QVERIFY2(volume.ok(), qPrintable(volume.error()));
            const QString link = volume.mountPoint() + QStringLiteral("/$oblivo");
            // The worker's directory $oblivo is made a link to a directory outside the volume.
            QVERIFY(QFile::link(outside.path(), link));
            RecordingDisplay display;
            FreeSpaceWiper worker(display, targetFor(volume.mountPoint(), DriveType::Fixed),
                                0, MethodCaption(0));
            runToEnd(worker);
            // The fill refuses to run through the link and fails.
            QCOMPARE(worker.outcome(), FreeSpaceWiper::Outcome::Failed);
            QCOMPARE(QFile(outside.filePath(QStringLiteral("tmp0001"))).size(), precious.size());
            QCOMPARE(hashOf(outside.filePath(QStringLiteral("tmp0001"))), hashOf(outside.filePath(QStringLiteral("target.txt"))));
            QVERIFY(QFileInfo(link).isSymLink());
            QVERIFY(display.lines.size() >= 3);
            const auto failure = display.lines.last();
            QCOMPARE(failure.icon, 1);
            // The failure message names the path in its drive-letter form.
            QVERIFY2(failure.text.contains(QStringLiteral("T:\\$oblivo")), qPrintable(failure.text));
            // The UI is back in its idle state: not running, start shown, stop hidden.
            QVERIFY(!display.running && display.startVisible && !display.stopVisible);
        }
        {
            // "$oblivo/tmp0001" is a link to a file elsewhere: the link goes, the file stays.
            ScratchVolume volume(options);
            QVERIFY2(volume.ok(), qPrintable(volume.error()));
            QVERIFY(QDir(volume.mountPoint()).mkdir(QStringLiteral("$oblivo")));
            // Here the temp file name itself is a link to a file outside the volume.
            QVERIFY(QFile::link(outside.filePath(QStringLiteral("target.txt")),
                                volume.mountPoint() + QStringLiteral("/$oblivo/tmp0001")));
            RecordingDisplay display;
            FreeSpaceWiper worker(display, targetFor(volume.mountPoint(), DriveType::Fixed),
                                0, MethodCaption(0));
            runToEnd(worker);
            QCOMPARE(worker.outcome(), FreeSpaceWiper::Outcome::Completed);
            QVERIFY(worker.BytesWritten > 0);
            // target.txt still matches the untouched copy, so the link was removed rather than
            // written through.
            QCOMPARE(hashOf(outside.filePath(QStringLiteral("target.txt"))), hashOf(outside.filePath(QStringLiteral("tmp0001"))));
            checkEndedCleanly(display, volume.mountPoint());
        }
    }
    void ansiPath()
    {
        QCOMPARE(toAnsiPath(QStringLiteral("/media/USB STICK")), QByteArray("/media/USB STICK"));
        // A lone surrogate has no 8-bit form.
        try {
            // U+D800 on its own is invalid UTF-16 and cannot be converted.
            toAnsiPath(QString(QChar(0xD800)));
            QFAIL("no error");
        } catch (const WipeError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Conversion from string to PAnsiChar failed!"));
        }
    }

    void divisorsAndNames_data()
    {
        QTest::addColumn<qint64>("totalSize");
        QTest::addColumn<bool>("removable");
        QTest::addColumn<int>("divisor");
        QTest::addColumn<qint64>("interval");
        QTest::newRow("8e9 fixed") << qint64(8000000000) << false << 10240 << qint64(52428800);
        // 1e9 bytes gets 1024 and 1e9 + 1 gets 10240, so the larger divisor starts above 1e9.
        QTest::newRow("1e9 fixed") << qint64(1000000000) << false << 1024 << qint64(52428800);
        // Fixed drives report every 50 MiB and removable ones every 5 MiB. The exception is a
        // removable drive with divisor 1, which reports every 1024.
        QTest::newRow("1e9+1 removable") << qint64(1000000001) << true << 10240 << qint64(5242880);
        QTest::newRow("3 MiB removable") << qint64(3 << 20) << true << 1 << qint64(1024);
        // 3 MiB gets divisor 1 and 5 MiB gets 1024.
        QTest::newRow("5 MiB removable") << qint64(5 << 20) << true << 1024 << qint64(5242880);
        QTest::newRow("3 MiB fixed") << qint64(3 << 20) << false << 1 << qint64(52428800);
    }

    void divisorsAndNames()
    {
        QFETCH(qint64, totalSize);
        QFETCH(bool, removable);
        QFETCH(int, divisor);
        QFETCH(qint64, interval);
        QCOMPARE(FreeSpaceWiper::progressDivisorFor(totalSize), divisor);
        QCOMPARE(FreeSpaceWiper::reportIntervalFor(removable, divisor), interval);
        QCOMPARE(FreeSpaceWiper::tempFileName(1), QStringLiteral("tmp0001"));
        QCOMPARE(FreeSpaceWiper::tempFileName(9999), QStringLiteral("tmp9999"));
        // Numbers are zero-padded to four digits and grow wider past 9999.
        QCOMPARE(FreeSpaceWiper::tempFileName(10000), QStringLiteral("tmp10000"));
    }
};

QTEST_GUILESS_MAIN(TestWiper)
#include "test_wiper.moc"
