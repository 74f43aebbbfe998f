// oblivo-cli drives and fill, run as a user would run them.
#include "platform/volume_table.h"
#include "support/scratch_volume.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <unistd.h>

using namespace oblivo;
using namespace oblivo::test;

namespace {

struct Result {
    int code;
    QString out, err;
};

Result cli(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(OBLIVO_CLI), args);
    p.waitForFinished(300000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TestCliFill : public QObject {
    Q_OBJECT
private slots:
    void fillByLetter()
    {
        ScratchOptions options;
        options.fs = ScratchFs::Ntfs;
        options.size = 24 << 20;
        options.label = QStringLiteral("CLIFILL");
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));

        const Result drives = cli({QStringLiteral("drives")});
        QCOMPARE(drives.code, 0);
        QString line;
        for (const QString &l : drives.out.split(QLatin1Char('\n')))
            if (l.contains(QLatin1Char('\t') + volume.device()))
                line = l;
        QVERIFY2(!line.isEmpty(), qPrintable(drives.out));
        const QStringList f = line.split(QLatin1Char('\t'));
        QCOMPARE(f.size(), 7);
        QCOMPARE(f[1], QStringLiteral("fixed"));
        QCOMPARE(f[2], QStringLiteral("CLIFILL"));
        QCOMPARE(f[3], QStringLiteral("ntfs"));
        QCOMPARE(f[5], volume.mountPoint());
        const QString letter = f[0]; // "E:"

        const Result fill = cli({QStringLiteral("fill"), letter, QStringLiteral("--method"), QStringLiteral("2")});
        QVERIFY2(fill.code == 0, qPrintable(fill.err));
        const QStringList lines = fill.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList log;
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
        QVERIFY(!QFileInfo::exists(volume.mountPoint() + QStringLiteral("/$oblivo")));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no drive") << QStringList{"fill"} << 2 << "no drive given";
        QTest::newRow("bad method") << QStringList{"fill", "C:", "--method", "7"} << 2 << "bad method";
        QTest::newRow("method not a number") << QStringList{"fill", "C:", "--method", "x"} << 2 << "bad method";
        QTest::newRow("no such letter") << QStringList{"fill", "Q:"} << 3 << "no drive Q:";
        QTest::newRow("not mounted") << QStringList{"fill", "/nonexistent/dir"} << 3 << "does not exist";
        QTest::newRow("plain directory") << QStringList{"fill", "/usr/share"} << 3 << "not a mounted drive";
        QTest::newRow("system volume") << QStringList{"fill", "/"} << 3 << "system volume";
        QTest::newRow("unknown option") << QStringList{"fill", "C:", "--fast"} << 2 << "unknown option";
    }

    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const Result r = cli(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    void unmountedDevice()
    {
        ScratchOptions options;
        options.fs = ScratchFs::Ext4;
        options.size = 16 << 20;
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
        p.start(QStringLiteral(OBLIVO_CLI), {QStringLiteral("fill"), volume.mountPoint(), QStringLiteral("--method"), QStringLiteral("6")});
        QVERIFY(p.waitForStarted());
        QString out;
        while (!out.contains(QStringLiteral("Secure erasing disk")) && p.state() == QProcess::Running) {
            p.waitForReadyRead(5000);
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        QTest::qWait(1500);
        QElapsedTimer latency;
        latency.start();
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(120000));
        const qint64 ms = latency.elapsed();
        out += QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 130);
        QVERIFY2(ms < 1000, qPrintable(QStringLiteral("stopped after %1 ms").arg(ms)));
        QVERIFY2(out.contains(QStringLiteral("! Canceled. Wait for finish...")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("! Overwritten before the stop: ")), qPrintable(out));
        QVERIFY2(out.trimmed().endsWith(QStringLiteral("! Stopped.")), qPrintable(out));
        QVERIFY(!out.contains(QStringLiteral("Completed.")));
        QVERIFY(err.contains(QStringLiteral("stopped")));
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
        QTest::newRow("kill and restart") << "kill" << -1 << "";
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
            QCOMPARE(ScratchVolume::run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), mp}), 0);
        } else if (fault == QLatin1String("link")) {
            QVERIFY(QFile::link(outside.path(), tempDir));
        } else if (fault == QLatin1String("home")) {
            // As sudo -E leaves it: root with a user's HOME and config directory.
            QCOMPARE(::chown(QFile::encodeName(home.path()).constData(), 65534, 65534), 0);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("HOME"), home.path());
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
            p.setProcessEnvironment(env);
            args = QStringList{QStringLiteral("fill"), mp};
        }
        p.start(QStringLiteral(OBLIVO_CLI), args);
        QVERIFY(p.waitForStarted());
        if (fault == QLatin1String("lazy unmount") || fault == QLatin1String("kill")) {
            QString out;
            while (!out.contains(QStringLiteral("Secure erasing disk")) && p.state() == QProcess::Running) {
                p.waitForReadyRead(5000);
                out += QString::fromUtf8(p.readAllStandardOutput());
            }
            QTest::qWait(1500);
            if (fault == QLatin1String("kill")) {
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
            for (int attempt = 0; attempt < 50 && !mounted; ++attempt) {
                ScratchVolume::run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("ext4"), volume.device(), mp}, &mountOut);
                mounted = ScratchVolume::run(QStringLiteral("mountpoint"), {QStringLiteral("-q"), mp}) == 0;
                if (!mounted)
                    QTest::qWait(200);
            }
            QVERIFY2(mounted, qPrintable(mountOut));
            QVERIFY(!QFileInfo::exists(tempDir));
        } else if (fault == QLatin1String("read-only")) {
            QVERIFY(!QFileInfo::exists(tempDir));
            QCOMPARE(ScratchVolume::run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,rw"), mp}), 0);
        } else if (fault == QLatin1String("link")) {
            QVERIFY(QFileInfo(tempDir).isSymLink());
            QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 0);
            QVERIFY(QFile::remove(tempDir));
        } else if (fault == QLatin1String("kill")) {
            QVERIFY(QFileInfo::exists(tempDir));
        } else if (fault == QLatin1String("home")) {
            QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 0);
        }

        // The next start on the volume clears what is left and fills it.
        const Result again = cli({QStringLiteral("fill"), mp});
        QVERIFY2(again.code == 0, qPrintable(again.err));
        QVERIFY(!QFileInfo::exists(tempDir));
    }
};

QTEST_GUILESS_MAIN(TestCliFill)
#include "test_cli_fill.moc"
