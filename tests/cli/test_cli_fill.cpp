// oblivo-cli drives and fill, run as a user would run them.
#include "platform/volume_table.h"
#include "support/scratch_volume.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <csignal>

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
    void initTestCase() { qputenv("OBLIVO_RESTORE_PAUSE_MS", "0"); }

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
        QCOMPARE(log.size(), 4);
        QCOMPARE(log[0], QStringLiteral("  Start erasing disk %1\\ (Russian GOST P50739-95 (2 passes - quick))").arg(letter));
        QCOMPARE(log[1], QStringLiteral("  Secure erasing disk %1\\").arg(letter));
        QVERIFY(log[2].startsWith(QStringLiteral("  Elapsed Time: ")));
        QCOMPARE(log[3], QStringLiteral("  Completed."));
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

    void interrupt()
    {
        ScratchOptions options;
        options.fs = ScratchFs::Tmpfs;
        options.size = 400 << 20;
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
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(120000));
        out += QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 130);
        QVERIFY2(out.contains(QStringLiteral("! Canceled. Wait for finish...")), qPrintable(out));
        QVERIFY(out.trimmed().endsWith(QStringLiteral("Completed.")));
        QVERIFY(err.contains(QStringLiteral("stopped")));
        QVERIFY(!QFileInfo::exists(volume.mountPoint() + QStringLiteral("/$oblivo")));
    }
};

QTEST_GUILESS_MAIN(TestCliFill)
#include "test_cli_fill.moc"
