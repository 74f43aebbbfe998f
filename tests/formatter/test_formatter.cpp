// oblivo-format against real volumes on loop devices.
#include "platform/linux/blkid_probe.h"
#include "platform/volume_table.h"
#include "support/planted_files.h"
#include "support/scratch_volume.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace oblivo;
using namespace oblivo::test;

Q_DECLARE_METATYPE(oblivo::test::ScratchFs)

namespace {

// The outcome of one formatter run; exitCode stays -1 when the process did not start, did not exit
// normally, or was killed.
struct Run {
    int exitCode = -1;
    QString output;
};

// Runs the formatter with the given answers on its standard input.
Run runFormatter(const QStringList &args, const QByteArray &answers)
{
    QProcess p;
    // Merged channels put prompts and error messages into a single output, in the order the
    // formatter wrote them.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(OBLIVO_FORMAT_EXE), args);
    Run r;
    // If the process has not started within 10 s, the run reports -1 with empty output.
    if (!p.waitForStarted(10000))
        return r;
    p.write(answers);
    // Closing standard input means that once the formatter has used the given answers, its next
    // read hits end of input; the "no answers" row relies on this.
    p.closeWriteChannel();
    // After five minutes the process is killed and reaped, so the test never hangs.
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
    }
    r.output = QString::fromLocal8Bit(p.readAll());
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QString driveOf(const ScratchVolume &v)
{
    // The volume table is read live on each call, so it reflects mounts the formatter has changed;
    // an unlisted device gives an empty string.
    const VolumeTable table = VolumeTable::live();
    const Volume *vol = table.byDevice(v.device());
    return vol ? vol->letterText() + QLatin1Char(':') : QString();
}

bool isMountedAt(const QString &device, const QString &mountPoint)
{
    const VolumeTable table = VolumeTable::live();
    const Volume *vol = table.byDevice(device);
    // False when the device is missing from the table as well as when it is mounted elsewhere.
    return vol && vol->mountPoint == mountPoint;
}

} // namespace

class TestFormatter : public QObject {
    Q_OBJECT
private slots:
    void formats_data();
    void formats();
    void refuses_data();
    void refuses();
    void refusesSystemVolume();
    void refusesBusyVolume();
    void quickFormatLeavesNoTrace_data();
    void quickFormatLeavesNoTrace();
};

void TestFormatter::formats_data()
{
    QTest::addColumn<ScratchFs>("from");
    QTest::addColumn<QString>("fsOption");
    QTest::addColumn<bool>("quick");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("blkidType");
    QTest::addColumn<QString>("storedLabel");
    // Several rows format from a different file system than the target, so the old type must not
    // survive.
    QTest::addColumn<bool>("mountable"); // a driver for the new file system exists here

    QTest::newRow("ntfs quick") << ScratchFs::Ntfs << "NTFS" << true << "Blank" << "ntfs" << "Blank" << true;
    QTest::newRow("ntfs full") << ScratchFs::Exfat << "NTFS" << false << "WIPED" << "ntfs" << "WIPED" << true;
    QTest::newRow("exfat quick") << ScratchFs::Exfat << "exFAT" << true << "Stick" << "exfat" << "Stick" << true;
    QTest::newRow("exfat full") << ScratchFs::Ntfs << "EXFAT" << false << "E2" << "exfat" << "E2" << true;
    // No kernel driver for FAT here: mounted through FUSE when that driver is installed.
    const bool fat = !QStandardPaths::findExecutable(QStringLiteral("fusefat")).isEmpty();
    QTest::newRow("fat32 quick") << ScratchFs::Ntfs << "FAT32" << true << "usb" << "vfat" << "USB" << fat;
    QTest::newRow("fat32 full") << ScratchFs::Exfat << "FAT32" << false << "CARD" << "vfat" << "CARD" << fat;
    QTest::newRow("fat quick") << ScratchFs::Ntfs << "FAT" << true << "OLD" << "vfat" << "OLD" << fat;
    // "?" : no /v:, the label is asked for.
    QTest::newRow("label asked") << ScratchFs::Ntfs << "exFAT" << true << "?Asked" << "exfat" << "Asked" << true;
}

void TestFormatter::formats()
{
    QFETCH(ScratchFs, from);
    QFETCH(QString, fsOption);
    QFETCH(bool, quick);
    QFETCH(QString, label);
    QFETCH(QString, blkidType);
    QFETCH(QString, storedLabel);
    QFETCH(bool, mountable);
    ScratchOptions o;
    o.fs = from;
    // 48 MiB is small enough that the FAT row's probe expects FAT12 or FAT16 rather than FAT32.
    o.size = 48 << 20;
    o.label = QStringLiteral("PREV");
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume v(o);
    QVERIFY2(v.ok(), qPrintable(v.error()));
    QVERIFY(PlantedFiles{QStringLiteral("keepme")}.write(v.mountPoint(), 4, 1));
    const QString drive = driveOf(v);
    QVERIFY(!drive.isEmpty());

    QStringList args{drive, QStringLiteral("/FS:") + fsOption};
    // The volume was made with label "PREV", so the lowercase answer checks that the current-label
    // comparison ignores case; the lines end in CR LF.
    QByteArray answers = "prev\r\nY\r\n"; // the current label (any letter case), then proceed
    // Without /v:, the new label is sent as a third line, after the current label and the
    // confirmation.
    if (label.startsWith(QLatin1Char('?')))
        answers += label.mid(1).toLatin1() + "\r\n";
    else
        args << QStringLiteral("/v:") + label;
    if (quick)
        args << QStringLiteral("/q");
    // /x allows dismounting, since the scratch volume is mounted when the formatter starts.
    args << QStringLiteral("/x");
    const Run r = runFormatter(args, answers);
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    QVERIFY2(r.output.contains(QLatin1String("Proceed with Format (Y/N)? ")), qPrintable(r.output));
    QVERIFY2(r.output.contains(QLatin1String("100 percent completed.\r")), qPrintable(r.output));
    // The label prompt must appear exactly when no /v: was passed.
    QCOMPARE(r.output.contains(QLatin1String("Volume label (11 characters, ENTER for none)? ")), label.startsWith('?'));
    QVERIFY2(r.output.contains(QLatin1String("Format complete.")), qPrintable(r.output));

    const auto probe = linux_platform::probeBlockDevice(v.device().toStdString());
    QVERIFY(probe.ok);
    QCOMPARE(QString::fromStdString(probe.type), blkidType);
    // FAT rows expect the label upper-cased, for example "usb" stored as "USB".
    QCOMPARE(QString::fromStdString(probe.label), storedLabel);
    if (fsOption == QLatin1String("FAT32"))
        QCOMPARE(QString::fromStdString(probe.version), QStringLiteral("FAT32"));
    if (fsOption == QLatin1String("FAT"))
        QVERIFY(probe.version == "FAT16" || probe.version == "FAT12");
    // The volume must be mounted again at its old mount point exactly when a driver for the new
    // file system exists.
    QCOMPARE(isMountedAt(v.device(), v.mountPoint()), mountable);
    if (mountable) {
        QVERIFY2(r.output.contains(QLatin1String("are available.")), qPrintable(r.output));
        // The files planted before the format must be gone from the new file system, and the new
        // one must take writes.
        QVERIFY(QDir(v.mountPoint()).entryList(QDir::Files).filter(QStringLiteral("keepme")).isEmpty());
        QFile f(v.mountPoint() + QStringLiteral("/new.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write("fresh"), qint64(5));
    } else {
        // Without a driver the formatter must say the volume is not mounted.
        QVERIFY2(r.output.contains(QLatin1String("not mounted")), qPrintable(r.output));
    }
}

void TestFormatter::refuses_data()
{
    // %DEV stands for the block device and %FREE for a letter no volume holds; %D stands for the
    // volume's drive.
    QTest::addColumn<QStringList>("args"); // %D stands for the volume's drive
    QTest::addColumn<QByteArray>("answers");
    // As these rows expect: 1 for a bad label or drive argument, 4 for a refusal or missing
    // answers, 5 for a declined confirmation.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("bad FAT label") << QStringList{"%D", "/FS:FAT32", "/v:A*B", "/q", "/x"} << QByteArray("PREV\nY\n")
                                   << 1 << "Invalid volume label";
    QTest::newRow("long exFAT label") << QStringList{"%D", "/FS:exFAT", "/v:ABCDEFGHIJKL", "/x"}
                                      << QByteArray("PREV\nY\n") << 1 << "at most 11";
    QTest::newRow("device path") << QStringList{"%DEV", "/FS:NTFS", "/v:X", "/q", "/x"} << QByteArray("PREV\nY\n") << 1
                                 << "Invalid drive - ";
    QTest::newRow("wrong current label") << QStringList{"%D", "/FS:NTFS", "/v:X", "/q", "/x"}
                                         << QByteArray("OTHER\nY\n") << 4 << "incorrect volume label";
    QTest::newRow("answered no") << QStringList{"%D", "/FS:NTFS", "/v:X", "/q", "/x"} << QByteArray("PREV\nN\n") << 5
                                 << "Proceed with Format";
    // With empty input the formatter stops at the current-label prompt and exits with 4.
    QTest::newRow("no answers") << QStringList{"%D", "/FS:NTFS", "/v:X", "/q", "/x"} << QByteArray() << 4
                                << "Enter current volume label";
    QTest::newRow("mounted without /x") << QStringList{"%D", "/FS:NTFS", "/v:X", "/q"} << QByteArray("PREV\nY\n") << 4
                                        << "Use /X";
    QTest::newRow("no such drive") << QStringList{"%FREE", "/FS:NTFS", "/v:X", "/q", "/x"} << QByteArray("PREV\nY\n") << 4
                                   << "does not exist";
}

void TestFormatter::refuses()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, answers);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    ScratchOptions o;
    o.fs = ScratchFs::Ntfs;
    o.size = 32 << 20;
    o.label = QStringLiteral("PREV");
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume v(o);
    QVERIFY2(v.ok(), qPrintable(v.error()));
    QVERIFY(PlantedFiles{QStringLiteral("keepme")}.write(v.mountPoint(), 2, 0));
    const QString drive = driveOf(v);
    QVERIFY(!drive.isEmpty());
    // A letter no mounted volume has now (letters stay with their volumes, so any may be taken).
    QString free;
    const VolumeTable table = VolumeTable::live();
    // Letters are scanned from Z down to D, and the loop stops at the first one no live volume
    // holds.
    for (char c = 'Z'; c >= 'D' && free.isEmpty(); --c)
        if (!table.byLetter(QLatin1Char(c)))
            free = QStringLiteral("%1:").arg(QLatin1Char(c));
    QVERIFY(!free.isEmpty());
    // %FREE and %DEV are replaced before %D, because %D is a prefix of both; otherwise "%DEV"
    // would become the drive followed by "EV".
    args.replaceInStrings(QStringLiteral("%FREE"), free);
    args.replaceInStrings(QStringLiteral("%DEV"), v.device());
    args.replaceInStrings(QStringLiteral("%D"), drive);

    const Run r = runFormatter(args, answers);
    QVERIFY2(r.exitCode == exitCode, qPrintable(QString::number(r.exitCode) + QLatin1Char(' ') + r.output));
    QVERIFY2(r.output.contains(message), qPrintable(r.output));
    // Nothing was touched.
    QVERIFY(isMountedAt(v.device(), v.mountPoint()));
    QCOMPARE(QDir(v.mountPoint()).entryList(QDir::Files).filter(QStringLiteral("keepme")).size(), 1);
}

void TestFormatter::refusesSystemVolume()
{
    // Only root can see and act on the system volume here, so the test is skipped for other users.
    if (::geteuid() != 0)
        QSKIP("needs root");
    const VolumeTable table = VolumeTable::live();
    const Volume *system = nullptr;
    for (const Volume &v : table.volumes())
        if (v.system)
            system = &v;
    if (!system)
        QSKIP("no system volume in the drive table here");
    // No /y and a "N" answer: even if the refusal failed, the format would be declined.
    const Run r = runFormatter({system->letterText() + QLatin1Char(':'), QStringLiteral("/FS:NTFS"),
                                QStringLiteral("/v:X"), QStringLiteral("/q"), QStringLiteral("/x")},
                               "N\nN\n");
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(r.output.contains(QLatin1String("holds the running system")), qPrintable(r.output));
    // The refusal must come before the confirmation prompt.
    QVERIFY(!r.output.contains(QLatin1String("Proceed")));
}

void TestFormatter::refusesBusyVolume()
{
    ScratchOptions o;
    // ext4 is the source here; the open file is what blocks the unmount.
    o.fs = ScratchFs::Ext4;
    o.size = 32 << 20;
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume v(o);
    QVERIFY2(v.ok(), qPrintable(v.error()));
    // An open file keeps the volume from being unmounted.
    QFile open(v.mountPoint() + QStringLiteral("/busy.txt"));
    // The file stays open until the end of the function, so it is still open while the formatter
    // runs.
    QVERIFY(open.open(QIODevice::WriteOnly));
    QVERIFY(open.write("in use") > 0);
    QVERIFY(open.flush());
    // /y removes every prompt, so no input is given and the busy-volume refusal is the only thing
    // that can stop the format.
    const Run r = runFormatter({driveOf(v), QStringLiteral("/FS:NTFS"), QStringLiteral("/v:X"), QStringLiteral("/q"),
                                QStringLiteral("/x"), QStringLiteral("/y")},
                               QByteArray());
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(r.output.contains(QLatin1String("could not be unmounted")), qPrintable(r.output));
    // The failed unmount must leave the volume mounted with its file intact.
    QVERIFY(isMountedAt(v.device(), v.mountPoint()));
    QVERIFY(QFile::exists(v.mountPoint() + QStringLiteral("/busy.txt")));
}

void TestFormatter::quickFormatLeavesNoTrace_data()
{
    QTest::addColumn<ScratchFs>("from");
    QTest::addColumn<QString>("fsOption");
    QTest::newRow("ntfs to ntfs") << ScratchFs::Ntfs << "NTFS";
    QTest::newRow("exfat to exfat") << ScratchFs::Exfat << "exFAT";
    QTest::newRow("ntfs to exfat") << ScratchFs::Ntfs << "exFAT";
    QTest::newRow("exfat to ntfs") << ScratchFs::Exfat << "NTFS";
}

void TestFormatter::quickFormatLeavesNoTrace()
{
    QFETCH(ScratchFs, from);
    QFETCH(QString, fsOption);
    ScratchOptions o;
    o.fs = from;
    o.size = 64 << 20;
    o.label = QStringLiteral("PREV");
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume v(o);
    QVERIFY2(v.ok(), qPrintable(v.error()));
    const PlantedFiles planted{QStringLiteral("Qz7Secret")};
    QVERIFY(planted.write(v.mountPoint()));
    // Unmounting and mounting again forces the planted files out to the disk image.
    QVERIFY(v.unmount() && v.mount()); // everything on the disk
    QVERIFY(planted.remove(v.mountPoint()));
    QVERIFY(v.unmount() && v.mount());
    // This guards the test itself: if the planted data never reached the image, the final check
    // would pass trivially.
    QVERIFY2(!planted.tracesIn(v.image()).isEmpty(), "the planted files must be on the disk first");

    const Run r = runFormatter({driveOf(v), QStringLiteral("/FS:") + fsOption, QStringLiteral("/v:NEW"),
                                QStringLiteral("/q"), QStringLiteral("/x")},
                               "PREV\nY\n");
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    QVERIFY(isMountedAt(v.device(), v.mountPoint()));
    // Zeros written over all free space overwrite whatever it held, so a trace found afterwards
    // lies outside the space the new file system leaves free.
    QVERIFY(fillWithZeros(v.mountPoint()) > 0);
    // Unmounting before reading the image makes sure every write has reached it.
    QVERIFY(v.unmount());
    const QStringList traces = planted.tracesIn(v.image());
    QVERIFY2(traces.isEmpty(), qPrintable(traces.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(TestFormatter)
#include "test_formatter.moc"
