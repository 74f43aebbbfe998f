// How the fill worker ends, and what it must not touch: endings, misreported free space,
// another volume in the chosen one's place, the user's settings.
#include "wiper_test_support.h"

using namespace oblivo;
using namespace oblivo::test;

class TestWiperEndings : public QObject {
    Q_OBJECT

    QTemporaryDir m_settingsDir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_settingsDir.isValid());
        setUserRegistryFile(m_settingsDir.filePath(QStringLiteral("registry.conf")));
    }


    // How a fill ends: finished, stopped by the user inside a window of a 35-pass method,
    // or failed by the disk; only a finished one says "Completed." and shows 100 %.
    void endings_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("method");
        QTest::newRow("finished") << "finished" << 0;
        QTest::newRow("stopped") << "stopped" << 6;
        QTest::newRow("failed") << "failed" << 3;
    }

    void endings()
    {
        QFETCH(QString, ending);
        QFETCH(int, method);
        // Large enough that 35 passes outlast the stop on a fast, idle machine.
        const ScratchOptions options = tmpfs(ending == QLatin1String("stopped") ? (512 << 20) : (48 << 20));
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        FailingOps failing(3 << 20);
        RecordingDisplay display;
        FreeSpaceWiper worker(display, targetFor(volume.mountPoint(), DriveType::Fixed), method, MethodCaption(method));
        if (ending == QLatin1String("failed"))
            worker.setFileOps(failing);
        worker.setRestorePauseMs(0);
        worker.start();
        if (ending == QLatin1String("stopped")) {
            QTRY_VERIFY_WITH_TIMEOUT(display.running || worker.isFinished(), 20000);
            QTest::qWait(100);
            display.stop = true;
        }
        QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), 300000);

        const QStringList t = display.texts();
        if (ending == QLatin1String("finished")) {
            QCOMPARE(worker.outcome(), FreeSpaceWiper::Outcome::Completed);
            QCOMPARE(display.pos, 100);
            checkEndedCleanly(display, volume.mountPoint());
        } else if (ending == QLatin1String("stopped")) {
            QCOMPARE(worker.outcome(), FreeSpaceWiper::Outcome::Cancelled);
            QCOMPARE(display.pos, 0);
            QCOMPARE(t[t.size() - 2], QStringLiteral("Overwritten before the stop: %1 of free space, 35 of 35 passes.")
                                          .arg(FormatByteSize(worker.BytesWritten)));
            QVERIFY(!display.status.startsWith(QStringLiteral("  Completed:  ") + FormatByteSize(worker.TotalSize) + QStringLiteral(" of ")));
            checkEndedCleanly(display, volume.mountPoint(), QStringLiteral("Stopped."));
        } else {
            QCOMPARE(worker.outcome(), FreeSpaceWiper::Outcome::Failed);
            QCOMPARE(display.lines.last().icon, 1);
            QCOMPARE(display.pos, 0);
            QVERIFY(!t.contains(QStringLiteral("Completed.")));
            QVERIFY(!display.statusHistory.contains(QStringLiteral("  Completed:  ") + FormatByteSize(worker.TotalSize)
                                                    + QStringLiteral(" of ") + FormatByteSize(worker.TotalSize)));
            checkEndedCleanly(display, volume.mountPoint(),
                              QStringLiteral("Write error on T:\\$oblivo\\tmp0001: ") + QString::fromLocal8Bit(strerror(EIO)));
        }
        QCOMPARE(worker.BytesWritten % kChunkSize, 0);
    }

    // A file system that says it has less free space than it has is filled all the
    // same: the fill goes on until the file system refuses a write.
    void misreportedFreeSpace_data()
    {
        QTest::addColumn<int>("divisor");
        QTest::newRow("a tenth reported") << 10;
        QTest::newRow("nothing reported") << 0;
    }

    void misreportedFreeSpace()
    {
        QFETCH(int, divisor);
        ScratchOptions options;
        options.fs = ScratchFs::Ext4;
        options.size = 24 << 20;
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        QByteArray gone;
        while (gone.size() < (4 << 20))
            gone += kMarker + QByteArray::number(gone.size()) + '\n';
        QVERIFY(writeFile(volume.mountPoint() + QStringLiteral("/gone.bin"), gone));
        ::sync();
        QVERIFY(QFile::remove(volume.mountPoint() + QStringLiteral("/gone.bin")));
        ::sync();
        const int64_t freeBefore = freeBytes(volume.mountPoint());

        MisreportingOps lying(divisor);
        RecordingDisplay display;
        FreeSpaceWiper worker(display, targetFor(volume.mountPoint(), DriveType::Fixed), 0, MethodCaption(0));
        worker.setFileOps(lying);
        runToEnd(worker);

        QCOMPARE(worker.outcome(), FreeSpaceWiper::Outcome::Completed);
        QVERIFY2(worker.BytesWritten >= freeBefore * 9 / 10,
                 qPrintable(QStringLiteral("filled %1 of %2 free").arg(worker.BytesWritten).arg(freeBefore)));
        checkEndedCleanly(display, volume.mountPoint());
        QVERIFY(volume.unmount());
        QVERIFY2(!imageContains(volume.image(), kMarker), "deleted content is still on the volume");
    }

    // Another volume mounted where the chosen one was, between the choice and the fill:
    // nothing is written to it.
    void anotherVolumeInItsPlace()
    {
        ScratchOptions options;
        options.fs = ScratchFs::Ext4;
        options.size = 16 << 20;
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume chosen(options);
        QVERIFY2(chosen.ok(), qPrintable(chosen.error()));
        ScratchOptions otherOptions = options;
        otherOptions.mount = false;
        ScratchVolume other(otherOptions);
        QVERIFY2(other.ok(), qPrintable(other.error()));

        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(chosen.mountPoint()).constData(), &st), 0);
        WipeTarget target = targetFor(chosen.mountPoint(), DriveType::Fixed);
        target.rootPath = QStringLiteral("E:\\");
        target.deviceNumber = quint64(st.st_dev);
        target.identityText = QStringLiteral("CHOSEN, 16 MB, ") + chosen.device();

        QVERIFY(chosen.unmount());
        QCOMPARE(ScratchVolume::run(QStringLiteral("mount"), {other.device(), chosen.mountPoint()}), 0);
        QVERIFY(writeFile(chosen.mountPoint() + QStringLiteral("/other.txt"), "the other volume's file\n"));
        // Its own leftovers are not ours to remove either.
        QVERIFY(QDir(chosen.mountPoint()).mkdir(QStringLiteral("$oblivo")));
        QVERIFY(writeFile(chosen.mountPoint() + QStringLiteral("/$oblivo/tmp0001"), "left by another wipe\n"));
        // A deleted file of the other volume: a fill there would overwrite it.
        QVERIFY(writeFile(chosen.mountPoint() + QStringLiteral("/deleted.bin"), kMarker.repeated(20000)));
        ::sync();
        QVERIFY(QFile::remove(chosen.mountPoint() + QStringLiteral("/deleted.bin")));
        ::sync();
        const QByteArray otherBefore = volumeChecksum(chosen.mountPoint());
        RecordingDisplay display;
        FreeSpaceWiper worker(display, target, 0, MethodCaption(0));
        runToEnd(worker);
        ::sync();
        const QByteArray otherAfter = volumeChecksum(chosen.mountPoint());
        QCOMPARE(ScratchVolume::run(QStringLiteral("umount"), {chosen.mountPoint()}), 0);

        QCOMPARE(worker.outcome(), FreeSpaceWiper::Outcome::Failed);
        QCOMPARE(worker.filesCreated(), 0);
        QCOMPARE(display.lines.last().text,
                 QStringLiteral("Drive E: is no longer the volume you chose (CHOSEN, 16 MB, %1): nothing was written.")
                     .arg(chosen.device()));
        QCOMPARE(display.lines.last().icon, 1);
        QCOMPARE(otherAfter, otherBefore);
        QVERIFY(imageContains(other.image(), kMarker));
    }

    // The fill writes no settings on Linux, so a settings location that cannot be
    // written does not keep it from running, and nothing lands in the user's settings.
    void settingsAreLeftAlone()
    {
        const ScratchOptions options = tmpfs(8 << 20);
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        for (const bool blocked : {false, true}) {
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("registry.conf"));
            if (blocked) // a directory where the file should be: no write can succeed, not even as root
                QVERIFY(QDir().mkdir(file));
            setUserRegistryFile(file);
            RecordingDisplay display;
            FreeSpaceWiper worker(display, targetFor(volume.mountPoint(), DriveType::Removable), 0, MethodCaption(0));
            runToEnd(worker);
            setUserRegistryFile(m_settingsDir.filePath(QStringLiteral("registry.conf")));

            QCOMPARE(worker.outcome(), FreeSpaceWiper::Outcome::Completed);
            QVERIFY(worker.BytesWritten > 0);
            for (const auto &line : display.lines)
                QCOMPARE(line.icon, 0);
            QCOMPARE(QFileInfo(file).isDir(), blocked);
            QCOMPARE(QFileInfo::exists(file), blocked);
            checkEndedCleanly(display, volume.mountPoint());
        }
    }

};

QTEST_GUILESS_MAIN(TestWiperEndings)
#include "test_wiper_endings.moc"
