// oblivo-cli drives and fill, run as a user would run them.
#include "platform/volume_table.h"
#include "support/program_run.h"
#include "support/scratch_volume.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <unistd.h>

using namespace oblivo;
using namespace oblivo::test;

namespace {

using Result = ProgramRun;

// A limit of 300000 ms, five minutes, since fills write a whole volume.
Result cli(const QStringList &args)
{
    return runProgram(QStringLiteral(OBLIVO_CLI), args, 300000);
}


// Turns a device path into the "X:" form the CLI accepts; returns an empty string when the live
// table has no volume for that device, which callers check.
QString letterOf(const QString &device)
{
    const VolumeTable table = VolumeTable::live();
    const Volume *v = table.byDevice(device);
    return v ? QString(v->letter) + QLatin1Char(':') : QString();
}

} // namespace

class TestCliFill : public QObject {
    Q_OBJECT
private slots:
    void fillByLetter()
    {
        ScratchOptions options;
        options.fs = ScratchFs::Ntfs;
        // 24 << 20 is 24 MiB.
        options.size = 24 << 20;
        options.label = QStringLiteral("CLIFILL");
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));

        const Result drives = cli({QStringLiteral("drives")});
        QCOMPARE(drives.code, 0);
        QString line;
        // Picks the line whose tab-separated fields contain the scratch device; if several match,
        // the last one wins.
        for (const QString &l : drives.out.split(QLatin1Char('\n')))
            if (l.contains(QLatin1Char('\t') + volume.device()))
                line = l;
        QVERIFY2(!line.isEmpty(), qPrintable(drives.out));
        const QStringList f = line.split(QLatin1Char('\t'));
        // Seven tab-separated fields: 0 the letter, 1 the drive type, 2 the label, 3 the file
        // system, 5 the mount point; fields 4 and 6 go unchecked here.
        QCOMPARE(f.size(), 7);
        QCOMPARE(f[1], QStringLiteral("fixed"));
        QCOMPARE(f[2], QStringLiteral("CLIFILL"));
        QCOMPARE(f[3], QStringLiteral("ntfs"));
        QCOMPARE(f[5], volume.mountPoint());
        const QString letter = f[0]; // "E:"

        // Method 2 is the one log[0] names as the two quick passes.
        const Result fill = cli({QStringLiteral("fill"), letter, QStringLiteral("--method"), QStringLiteral("2")});
        QVERIFY2(fill.code == 0, qPrintable(fill.err));
        const QStringList lines = fill.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList log;
        // Lines that start with '[' are progress lines; everything else is the log checked below.
        for (const QString &l : lines)
            if (!l.startsWith(QLatin1Char('[')))
                log << l;
        QCOMPARE(log.size(), 5);
        QCOMPARE(log[0], QStringLiteral("  Start erasing disk %1\\ (Russian GOST P50739-95 (2 passes - quick))").arg(letter));
        QCOMPARE(log[1], QStringLiteral("  Secure erasing disk %1\\").arg(letter));
        QVERIFY2(log[2].endsWith(QStringLiteral(" free directory entries and file records overwritten.")), qPrintable(log[2]));
        QVERIFY(log[3].startsWith(QStringLiteral("  Elapsed Time: ")));
        QCOMPARE(log[4], QStringLiteral("  Completed."));
        QVERIFY(lines.last().contains(QStringLiteral("[100%]  Completed:  ")));
        // The temporary directory the fill works in must be gone once it completes.
        QVERIFY(!QFileInfo::exists(volume.mountPoint() + QStringLiteral("/$oblivo")));
    }

    // fill --verify --report: the same read-back and report as a wipe, with what the block
    // device received in each pass; while the fill runs, another volume comes, or the
    // chosen one goes and another takes its place: only the chosen volume is written (the
    // plain fill by letter too).
    void verifiedFillWithReport_data()
    {
        // The slip to apply mid-fill, the expected exit code, the file system as an int, the
        // method number, and whether --verify and --report are passed.
        QTest::addColumn<QString>("slip");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("fs");
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("withReport");
        // The file system travels as an int and is turned back into ScratchFs when the options are
        // built.
        const int ntfs = int(ScratchFs::Ntfs);
        QTest::newRow("nothing changes") << "" << 0 << ntfs << 3 << true;
        QTest::newRow("another volume mounted meanwhile") << "other mounted" << 0 << ntfs << 3 << true;
        QTest::newRow("unmounted, another mounted in its place") << "replaced" << 1 << ntfs << 3 << true;
        // One pass through a driver in user space: counted once its files are flushed,
        // its cache written out from the device's side while the fill goes on.
        QTest::newRow("one pass, another volume mounted meanwhile") << "other mounted" << 0 << ntfs << 0 << true;
        // Direct writes: the last pass is counted without a flush of its own.
        QTest::newRow("ext4, another volume mounted meanwhile") << "other mounted" << 0 << int(ScratchFs::Ext4) << 3 << true;
        // The plain fill by letter, which flushes the device it resolved the letter to.
        QTest::newRow("no report, another volume mounted meanwhile") << "other mounted" << 0 << ntfs << 0 << false;
    }

    void verifiedFillWithReport()
    {
        QFETCH(QString, slip);
        QFETCH(int, code);
        QFETCH(int, fs);
        QFETCH(int, method);
        QFETCH(bool, withReport);
        OBLIVO_REQUIRE_SCRATCH(quietExt4(QStringLiteral("X"), 128 << 20, true));
        // Attached first, so that its device path sorts lower.
        ScratchVolume other(quietExt4(QStringLiteral("OTHERVOL"), 128 << 20, false));
        QVERIFY2(other.ok(), qPrintable(other.error()));
        // For ext4 the chosen volume starts from the quietExt4 options, for NTFS from the
        // defaults; size and label are then set the same for both, 192 MiB against the other
        // volume's 128 MiB.
        ScratchOptions chosenOptions = fs == int(ScratchFs::Ext4) ? quietExt4(QStringLiteral("CHOSEN"), 192 << 20, true)
                                                                 : ScratchOptions();
        chosenOptions.fs = ScratchFs(fs);
        chosenOptions.size = 192 << 20;
        chosenOptions.label = QStringLiteral("CHOSEN");
        OBLIVO_REQUIRE_SCRATCH(chosenOptions);
        ScratchVolume chosen(chosenOptions);
        QVERIFY2(chosen.ok(), qPrintable(chosen.error()));
        // The fill is given the letter, not the device, so the CLI has to resolve it itself, which
        // is what the slips put to the test.
        const QString letter = letterOf(chosen.device());
        QVERIFY(!letter.isEmpty());
        QTemporaryDir reports;
        const QString json = reports.filePath(QStringLiteral("fill.json"));
        // The other volume's image digest before the fill; it is taken again after a slip, because
        // the mount itself writes to the image.
        QByteArray otherBefore = imageDigest(other.image());

        QProcess p;
        QStringList args{QStringLiteral("fill"), letter, QStringLiteral("--method"), QString::number(method)};
        if (withReport)
            args << QStringLiteral("--verify") << QStringLiteral("--report") << json;
        p.start(QStringLiteral(OBLIVO_CLI), args);
        QVERIFY(p.waitForStarted());
        QString out;
        // Reads output until the fill has moved from its start line to the erasing stage, or the
        // process has stopped; each wait is at most 5 s.
        while (!out.contains(QStringLiteral("Secure erasing disk")) && p.state() == QProcess::Running) {
            p.waitForReadyRead(5000);
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        // "other mounted" mounts the other volume elsewhere while the fill runs; "replaced" lazily
        // unmounts the chosen volume and mounts the other device at the same path, so that path
        // now leads to a different volume.
        if (slip == QLatin1String("other mounted")) {
            QVERIFY(other.mount());
        } else if (slip == QLatin1String("replaced")) {
            QCOMPARE(ScratchVolume::run(QStringLiteral("umount"), {QStringLiteral("-l"), chosen.mountPoint()}), 0);
            QCOMPARE(ScratchVolume::run(QStringLiteral("mount"), {other.device(), chosen.mountPoint()}), 0);
        }
        // The world changed while the fill ran (a replaced volume ends it at once: its
        // failure says when).
        const bool runningAtSlip = p.state() == QProcess::Running && !out.contains(QStringLiteral("Completed."));
        // Mounting writes to it; from here on nobody but the fill could.
        if (!slip.isEmpty())
            otherBefore = imageDigest(other.image());
        // A replaced volume may already have ended the fill, so the wait is only made while the
        // process still runs.
        if (p.state() != QProcess::NotRunning)
            QVERIFY(p.waitForFinished(300000));
        out += QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        const QByteArray otherAfter = imageDigest(other.image());
        // Mounts are undone before the comparisons, which return at the first failure and would
        // otherwise leave them in place.
        if (slip == QLatin1String("replaced"))
            ScratchVolume::run(QStringLiteral("umount"), {chosen.mountPoint()});
        else if (slip == QLatin1String("other mounted"))
            QVERIFY(other.unmount());
        // The other volume's image must be unchanged: the fill never wrote to it, even when it sat
        // at the chosen path.
        QCOMPARE(otherAfter, otherBefore);
        if (slip == QLatin1String("other mounted"))
            QVERIFY(runningAtSlip);
        // A crash counts as -1, which matches neither 0 nor 1.
        const int exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        QVERIFY2(exitCode == code, qPrintable(out + err));
        // Without a report there is nothing more to read than the completion line.
        if (!withReport) {
            QVERIFY2(out.contains(QStringLiteral("Completed.")), qPrintable(out));
            return;
        }

        QFile file(json);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(out + err));
        const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
        QVERIFY(QFileInfo::exists(reports.filePath(QStringLiteral("fill.pdf"))));
        QCOMPARE(report.value(QStringLiteral("operation")).toString(), QStringLiteral("fill"));
        const QJsonObject volume = report.value(QStringLiteral("volume")).toObject();
        // The default of true makes a missing key fail the comparison, not pass it.
        QCOMPARE(volume.value(QStringLiteral("formatted")).toBool(true), false);
        QCOMPARE(volume.value(QStringLiteral("device")).toString(), chosen.device());
        // A failed fill still writes its report: outcome Failed, no verification block, and
        // standard error says why.
        if (code != 0) {
            QCOMPARE(report.value(QStringLiteral("outcome")).toString(), QStringLiteral("Failed"));
            QVERIFY(report.value(QStringLiteral("verification")).isNull());
            QVERIFY2(err.contains(QStringLiteral("was unmounted during the fill")), qPrintable(err));
            return;
        }
        QCOMPARE(report.value(QStringLiteral("outcome")).toString(), QStringLiteral("Erased"));
        QVERIFY2(out.contains(QStringLiteral("Verified: ")), qPrintable(out));
        const QJsonObject verification = report.value(QStringLiteral("verification")).toObject();
        QCOMPARE(verification.value(QStringLiteral("passed")).toBool(), true);
        const QJsonArray passes = report.value(QStringLiteral("passes")).toArray();
        // Method 3 writes three passes; method 0, the only other one used here, writes one.
        QCOMPARE(passes.size(), method == 3 ? 3 : 1);
        const QString lastPattern = passes.last()[QStringLiteral("pattern")].toString();
        if (method == 3) {
            // The last pass is a random byte, rebuilt from the seed for the read-back.
            QVERIFY2(lastPattern.startsWith(QLatin1String("random ")), qPrintable(lastPattern));
            // mid(7) drops the seven characters of "random ", leaving the byte the read-back
            // expected.
            QCOMPARE(verification.value(QStringLiteral("expected")).toString(), lastPattern.mid(7));
        } else {
            QCOMPARE(verification.value(QStringLiteral("expected")).toString(), lastPattern);
        }
        for (const QJsonValue &pass : passes) {
            const double file = pass[QStringLiteral("bytesWritten")].toDouble();
            // The default of -1 makes a missing deviceBytesWritten fail the check below.
            const double device = pass[QStringLiteral("deviceBytesWritten")].toDouble(-1);
            // Each pass must have written over 64 MiB and the device must have received at least
            // 98% of it; a pass of 150 MiB needs 147 MiB on the device.
            QVERIFY2(file > 64 << 20 && device >= 0.98 * file,
                     qPrintable(QStringLiteral("pass %1: %2 bytes written, the device received %3")
                                    .arg(pass[QStringLiteral("number")].toInt()).arg(file, 0, 'f', 0).arg(device, 0, 'f', 0)));
        }
    }

    // Usage errors exit with 2, drives that cannot be filled with 3; either way nothing goes to
    // standard output.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no drive") << QStringList{"fill"} << 2 << "no drive given";
        QTest::newRow("bad method") << QStringList{"fill", "C:", "--method", "7"} << 2 << "bad method";
        QTest::newRow("method not a number") << QStringList{"fill", "C:", "--method", "x"} << 2 << "bad method";
        // A: stands for the first floppy drive only, so no test volume ever gets it.
        QTest::newRow("no such letter") << QStringList{"fill", "A:"} << 3 << "no drive A:";
        // A path that does not exist at all, as opposed to the existing plain directory in the
        // next row.
        QTest::newRow("not mounted") << QStringList{"fill", "/nonexistent/dir"} << 3 << "does not exist";
        QTest::newRow("plain directory") << QStringList{"fill", "/usr/share"} << 3 << "not a mounted drive";
        QTest::newRow("system volume") << QStringList{"fill", "/"} << 3 << "system volume";
        QTest::newRow("unknown option") << QStringList{"fill", "C:", "--fast"} << 2 << "unknown option";
        QTest::newRow("report without a file") << QStringList{"fill", "C:", "--report"} << 2 << "--report needs a file name";
    }

    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const Result r = cli(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A refusal writes only to standard error, so scripts reading standard output see nothing.
        QVERIFY(r.out.isEmpty());
    }

    void unmountedDevice()
    {
        ScratchOptions options;
        options.fs = ScratchFs::Ext4;
        options.size = 16 << 20;
        // The device exists but is not mounted; given by its device path, the fill refuses it with
        // exit code 3.
        options.mount = false;
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        const Result r = cli({QStringLiteral("fill"), volume.device()});
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.contains(QStringLiteral("not a mounted drive")), qPrintable(r.err));
    }

    // Ctrl+C during the slowest method on a loop volume: the fill stops within a
    // second and says what it did.
    void interrupt()
    {
        ScratchOptions options;
        options.fs = ScratchFs::Ext4;
        options.size = 256 << 20;
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));

        QProcess p;
        // Method 6 is the slowest, so the fill is sure to still run when the signal arrives.
        p.start(QStringLiteral(OBLIVO_CLI), {QStringLiteral("fill"), volume.mountPoint(), QStringLiteral("--method"), QStringLiteral("6")});
        QVERIFY(p.waitForStarted());
        QString out;
        while (!out.contains(QStringLiteral("Secure erasing disk")) && p.state() == QProcess::Running) {
            p.waitForReadyRead(5000);
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        // Waits 1.5 s past the erasing line, so the interrupt falls in the middle of writing.
        QTest::qWait(1500);
        QElapsedTimer latency;
        latency.start();
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(120000));
        // The time from the signal to the process's end, which must stay under one second.
        const qint64 ms = latency.elapsed();
        out += QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // 130 is 128 plus the number of SIGINT, the usual exit code after an interrupt.
        QCOMPARE(p.exitCode(), 130);
        QVERIFY2(ms < 1000, qPrintable(QStringLiteral("stopped after %1 ms").arg(ms)));
        QVERIFY2(out.contains(QStringLiteral("! Canceled. Wait for finish...")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("! Overwritten before the stop: ")), qPrintable(out));
        // The stop message must be the last thing printed, after the count of what was
        // overwritten.
        QVERIFY2(out.trimmed().endsWith(QStringLiteral("! Stopped.")), qPrintable(out));
        QVERIFY(!out.contains(QStringLiteral("Completed.")));
        QVERIFY(err.contains(QStringLiteral("stopped")));
        // An interrupted fill must still remove its temporary directory.
        QVERIFY(!QFileInfo::exists(volume.mountPoint() + QStringLiteral("/$oblivo")));
    }

    // Faults around a fill: each ends with a clear message and its exit code, and no
    // temporary file is left on the volume once the next fill has started.
    void faults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("lazy unmount") << "lazy unmount" << 1 << "was unmounted during the fill";
        QTest::newRow("read-only mount") << "read-only" << 1 << "Read-only file system";
        QTest::newRow("planted link") << "link" << 1 << "Cannot create directory";
        // SIGKILL gives a crash exit, counted as -1; with no message, the text checks are skipped.
        QTest::newRow("kill and restart") << "kill" << -1 << "";
        // The default method in this row, run with the environment set up below, must finish
        // normally.
        QTest::newRow("root with the user's HOME") << "home" << 0 << "";
    }

    void faults()
    {
        QFETCH(QString, fault);
        QFETCH(int, code);
        QFETCH(QString, message);
        ScratchOptions options;
        options.fs = ScratchFs::Ext4;
        options.size = 128 << 20;
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        const QString mp = volume.mountPoint();
        const QString tempDir = mp + QStringLiteral("/$oblivo");
        QTemporaryDir outside;
        QTemporaryDir home;
        QVERIFY(outside.isValid() && home.isValid());

        QProcess p;
        QStringList args{QStringLiteral("fill"), mp, QStringLiteral("--method"), QStringLiteral("6")};
        if (fault == QLatin1String("read-only")) {
            // The volume is remounted read-only before the fill starts, so the fill cannot create
            // its files.
            QCOMPARE(ScratchVolume::run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), mp}), 0);
        } else if (fault == QLatin1String("link")) {
            // A symbolic link planted where the temporary directory goes, pointing outside the
            // volume; the fill must refuse it and write nothing through it.
            QVERIFY(QFile::link(outside.path(), tempDir));
        } else if (fault == QLatin1String("home")) {
            // As sudo -E leaves it: root with a user's HOME and config directory.
            QCOMPARE(::chown(QFile::encodeName(home.path()).constData(), 65534, 65534), 0);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("HOME"), home.path());
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
            p.setProcessEnvironment(env);
            // This row uses the default method, with no --method option.
            args = QStringList{QStringLiteral("fill"), mp};
        }
        p.start(QStringLiteral(OBLIVO_CLI), args);
        QVERIFY(p.waitForStarted());
        // These two faults strike mid-fill, once the erasing line is out and 1.5 s more have
        // passed.
        if (fault == QLatin1String("lazy unmount") || fault == QLatin1String("kill")) {
            QString out;
            while (!out.contains(QStringLiteral("Secure erasing disk")) && p.state() == QProcess::Running) {
                p.waitForReadyRead(5000);
                out += QString::fromUtf8(p.readAllStandardOutput());
            }
            QTest::qWait(1500);
            if (fault == QLatin1String("kill")) {
                // The first temporary file must exist, so the kill is sure to leave something
                // behind for the next fill to clear.
                QVERIFY(QFileInfo::exists(tempDir + QStringLiteral("/tmp0001")));
                ::kill(pid_t(p.processId()), SIGKILL);
            } else {
                QCOMPARE(ScratchVolume::run(QStringLiteral("umount"), {QStringLiteral("-l"), mp}), 0);
            }
        }
        QVERIFY(p.waitForFinished(300000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        const int exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        QVERIFY2(exitCode == code, qPrintable(QStringLiteral("exit %1: %2").arg(exitCode).arg(err)));
        if (!message.isEmpty()) {
            QVERIFY2(err.contains(message), qPrintable(err));
            // The log ends on the failure, never on a completion.
            QVERIFY2(out.trimmed().section(QLatin1Char('\n'), -1).contains(message), qPrintable(out));
            QVERIFY(!out.contains(QStringLiteral("Completed.")));
            QVERIFY(!out.contains(QStringLiteral("[100%]")));
        }

        if (fault == QLatin1String("lazy unmount")) {
            // The volume itself, mounted again: the fill removed its files through the
            // directory it had opened.
            // (The detached file system lets go of the device once its last user is gone.)
            QString mountOut;
            bool mounted = false;
            // Up to 50 attempts, 200 ms apart, about ten seconds in all, for the detached file
            // system to release the device.
            for (int attempt = 0; attempt < 50 && !mounted; ++attempt) {
                ScratchVolume::run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("ext4"), volume.device(), mp}, &mountOut);
                mounted = ScratchVolume::run(QStringLiteral("mountpoint"), {QStringLiteral("-q"), mp}) == 0;
                if (!mounted)
                    QTest::qWait(200);
            }
            QVERIFY2(mounted, qPrintable(mountOut));
            // Mounted again, the volume must hold no temporary directory.
            QVERIFY(!QFileInfo::exists(tempDir));
        } else if (fault == QLatin1String("read-only")) {
            // On a read-only volume the temporary directory could never be created.
            QVERIFY(!QFileInfo::exists(tempDir));
            QCOMPARE(ScratchVolume::run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,rw"), mp}), 0);
        } else if (fault == QLatin1String("link")) {
            QVERIFY(QFileInfo(tempDir).isSymLink());
            // The directory the link points to must be empty: nothing was written through the
            // link.
            QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 0);
            // Removes the link so that the fill below can create a real directory.
            QVERIFY(QFile::remove(tempDir));
        } else if (fault == QLatin1String("kill")) {
            // A killed fill cannot clean up, so its temporary directory remains for the next fill.
            QVERIFY(QFileInfo::exists(tempDir));
        } else if (fault == QLatin1String("home")) {
            // The run as root must leave the user's HOME and config directory empty.
            QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 0);
        }

        // The next start on the volume clears what is left and fills it.
        const Result again = cli({QStringLiteral("fill"), mp});
        // The follow-up fill must succeed whatever the fault left behind, and remove the temporary
        // directory by its end.
        QVERIFY2(again.code == 0, qPrintable(again.err));
        QVERIFY(!QFileInfo::exists(tempDir));
    }
};

QTEST_GUILESS_MAIN(TestCliFill)
#include "test_cli_fill.moc"
