// "oblivo-cli wipe" on real volumes: format with oblivo-format, fill, and nothing of the
// deleted files left in the raw image.
#include "platform/linux/blkid_probe.h"
#include "platform/volume_table.h"
#include "support/planted_files.h"
#include "support/scratch_volume.h"

#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <QTest>

using namespace oblivo;
using namespace oblivo::test;

// Registers ScratchFs as a metatype, which QTest::addColumn<ScratchFs> needs before the "from"
// column can hold it.
Q_DECLARE_METATYPE(oblivo::test::ScratchFs)

class TestCliWipe : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs wipe_data with wipe by name, so wipe runs once for each row added below.
    void wipe_data();
    void wipe();
    void interruptDuringFormat();
};

void TestCliWipe::wipe_data()
{
    QTest::addColumn<ScratchFs>("from");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("blkidType"); // empty: the volume must be untouched
    // Each entry only has to appear somewhere in the merged output; the order between entries is
    // not checked.
    QTest::addColumn<QStringList>("logLines");

    // No --label is given, so the new label comes from the old one, "MY DATA", with its blank
    // removed ("MYDATA", checked at the end of wipe). --yes skips the typed confirmation, so
    // nothing is written to stdin.
    QTest::newRow("ntfs quick, label kept without blanks")
        << ScratchFs::Ntfs << QStringList{"--fs", "NTFS", "--quick", "--yes"} << QByteArray() << 0 << "ntfs"
        << QStringList{"Prepare to Format...", "Format complete.", "Completed."};
    // Without --yes the program waits for a typed confirmation, fed here through stdin. The method
    // 3 run must name "British HMG IS5" in its output.
    QTest::newRow("exfat full, method 3, typed confirmation")
        << ScratchFs::Ntfs << QStringList{"--fs", "exFAT", "--label", "Stick", "--method", "3"}
        << QByteArray("ERASE ALL\n") << 0 << "exfat"
        << QStringList{"Prepare to Format...", "Format complete.", "British HMG IS5", "Completed."};
    // No kernel driver for FAT here: the formatter mounts it through FUSE.
    QTest::newRow("fat32 through FUSE")
        << ScratchFs::Exfat << QStringList{"--fs", "fat32", "--quick", "--yes"} << QByteArray() << 0 << "vfat"
        << QStringList{"Prepare to Format...", "Format complete.", "Secure erasing disk", "Completed."};
    // The confirmation has a leading blank and must be refused with exit code 1. The empty
    // blkidType sends wipe into the branch that expects the old volume to be untouched.
    QTest::newRow("not confirmed") << ScratchFs::Ntfs << QStringList{"--fs", "NTFS"} << QByteArray(" ERASE ALL\n") << 1
                                   << "" << QStringList{"not confirmed"};
    // A dot in a FAT32 label must be rejected with exit code 1 before anything is formatted, so
    // this row also expects the untouched volume.
    QTest::newRow("bad fat label") << ScratchFs::Ntfs << QStringList{"--fs", "FAT32", "--label", "a.b", "--yes"}
                                   << QByteArray() << 1 << "" << QStringList{"Invalid volume label", "Can not format."};
}

void TestCliWipe::wipe()
{
    QFETCH(ScratchFs, from);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, blkidType);
    QFETCH(QStringList, logLines);
    ScratchOptions o;
    o.fs = from;
    // 64 << 20 = 67108864 bytes, a 64 MiB scratch volume.
    o.size = 64 << 20;
    o.label = QStringLiteral("MY DATA");
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume v(o);
    QVERIFY2(v.ok(), qPrintable(v.error()));
    const PlantedFiles planted{QStringLiteral("Wq5Hidden")};
    // The planted files are written, then the volume is unmounted and mounted again so their
    // contents reach the device, and only then deleted. Their data stays in the freed space for
    // the wipe to clear.
    QVERIFY(planted.write(v.mountPoint()));
    QVERIFY(v.unmount() && v.mount());
    QVERIFY(planted.remove(v.mountPoint()));
    const VolumeTable table = VolumeTable::live();
    const Volume *vol = table.byDevice(v.device());
    QVERIFY(vol);
    // The CLI takes a drive letter with a colon, for example "E:", looked up from the live volume
    // table by device path.
    const QString drive = vol->letterText() + QLatin1Char(':');

    QProcess p;
    // With the channels merged, the logLines checks and every failure message also see what the
    // program prints on stderr.
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(OBLIVO_CLI_EXE), QStringList{QStringLiteral("wipe"), drive} + options);
    QVERIFY(p.waitForStarted());
    p.write(input);
    // Closing stdin gives a program that waits for a confirmation end of input instead of a hang.
    // For --yes rows the input is empty.
    p.closeWriteChannel();
    // The wait is 300000 ms (5 minutes), which has to cover a full format plus the fill.
    QVERIFY(p.waitForFinished(300000));
    const QString output = QString::fromLocal8Bit(p.readAll());
    QVERIFY2(p.exitCode() == exitCode, qPrintable(output));
    for (const QString &line : logLines)
        QVERIFY2(output.contains(line), qPrintable(line + QStringLiteral(" missing in:\n") + output));

    const auto probe = linux_platform::probeBlockDevice(v.device().toStdString());
    if (blkidType.isEmpty()) {
        // Refused or not confirmed: still the old volume with its label.
        QCOMPARE(QString::fromStdString(probe.type), QString::fromLatin1(from == ScratchFs::Ntfs ? "ntfs" : "exfat"));
        QCOMPARE(QString::fromStdString(probe.label), QStringLiteral("MY DATA"));
        return;
    }
    QCOMPARE(QString::fromStdString(probe.type), blkidType);
    const qsizetype labelAt = options.indexOf(QStringLiteral("--label"));
    // The label is the value that follows "--label" in the options when one is given, otherwise
    // "MYDATA". For the exFAT row that is "Stick".
    QCOMPARE(QString::fromStdString(probe.label), labelAt >= 0 ? options[labelAt + 1] : QStringLiteral("MYDATA"));
    // On success, no "$oblivo" directory may be left on the volume. After unmounting, the raw
    // image is searched for the planted files, and any trace found is listed in the failure
    // message.
    if (exitCode == 0) {
        QVERIFY(!QDir(v.mountPoint() + QStringLiteral("/$oblivo")).exists());
        QVERIFY(v.unmount());
        const QStringList traces = planted.tracesIn(v.image());
        QVERIFY2(traces.isEmpty(), qPrintable(traces.join(QStringLiteral(", "))));
    }
}

void TestCliWipe::interruptDuringFormat()
{
    ScratchOptions o;
    o.fs = ScratchFs::Ntfs;
    // 256 << 20 = 268435456 bytes. There is no --quick, so the format is a full one.
    o.size = 256 << 20;
    o.label = QStringLiteral("OLD");
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume v(o);
    QVERIFY2(v.ok(), qPrintable(v.error()));
    const VolumeTable table = VolumeTable::live();
    const Volume *vol = table.byDevice(v.device());
    QVERIFY(vol);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The letter is passed here without a trailing colon, unlike in wipe().
    p.start(QStringLiteral(OBLIVO_CLI_EXE), {QStringLiteral("wipe"), vol->letterText(), QStringLiteral("--fs"),
                                             QStringLiteral("NTFS"), QStringLiteral("--yes")});
    QVERIFY(p.waitForStarted());
    QString output;
    // Ctrl+C once the (full) format reports progress.
    while (!output.contains(QLatin1String("Formatting...")) && p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        output += QString::fromLocal8Bit(p.readAll());
    }
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(60000));
    output += QString::fromLocal8Bit(p.readAll());
    // 130 is the usual shell exit status for a process ended by SIGINT (128 + 2).
    QVERIFY2(p.exitCode() == 130, qPrintable(output));
    QVERIFY2(output.contains(QLatin1String("Formatting stopped.")), qPrintable(output));
    // The interrupt must come before any erasing starts.
    QVERIFY(!output.contains(QLatin1String("Start erasing disk")));
    // Not left half cleared: an empty NTFS volume, mounted where it was.
    QVERIFY2(output.contains(QLatin1String("has an empty NTFS file system, mounted at ") + v.mountPoint()), qPrintable(output));
    QVERIFY(QFileInfo(v.mountPoint()).isDir());
    // The device must still probe as NTFS after the interrupt.
    QCOMPARE(QString::fromStdString(linux_platform::probeBlockDevice(v.device().toStdString()).type), QStringLiteral("ntfs"));
}

// QTEST_GUILESS_MAIN builds main() around a QCoreApplication. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCliWipe)
#include "test_cli_wipe.moc"
