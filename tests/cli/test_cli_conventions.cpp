// oblivo-cli's own conventions: --version, the aligned command overview, and drive
// names in messages.
#include "platform/volume_table.h"
#include "support/program_run.h"
#include "support/scratch_volume.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace oblivo;
using namespace oblivo::test;

namespace {
using Run = ProgramRun;

// Runs the CLI binary with a 60000 ms (one minute) limit and returns its exit code, standard
// output and standard error.
Run cli(const QStringList &args)
{
    return runProgram(QStringLiteral(OBLIVO_CLI), args, 60000);
}
} // namespace

class TestCliConventions : public QObject {
    Q_OBJECT
private slots:
    void version()
    {
        // The long and the short option must both print exactly the program name, the version and
        // a newline.
        for (const QString &option : {QStringLiteral("--version"), QStringLiteral("-V")}) {
            const Run r = cli({option});
            QCOMPARE(r.code, 0);
            QCOMPARE(r.out, QStringLiteral("oblivo-cli %1\n").arg(QStringLiteral(OBLIVO_VERSION)));
        }
    }

    void overviewIsAligned()
    {
        const Run r = cli({QStringLiteral("--help")});
        QCOMPARE(r.code, 0);
        // Takes the text after the first "Commands:\n" up to the first blank line and splits it
        // into the command lines.
        const QStringList lines = r.out.section(QStringLiteral("Commands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0).split(QLatin1Char('\n'));
        QVERIFY(lines.size() >= 5);
        // Every description begins in the same column, after at least two blanks.
        static const QRegularExpression gap(QStringLiteral("\\S(\\s{2,})\\S"));
        int column = -1;
        QStringList names;
        for (const QString &line : lines) {
            QVERIFY2(line.startsWith(QStringLiteral("  ")), qPrintable(line));
            // Matching from offset 2 skips the two-blank indent, which would otherwise match as
            // the gap; for "  dump  Show..." capturedEnd(1) is 8, the column where the description
            // begins.
            const QRegularExpressionMatch m = gap.match(line, 2);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            // The first line fixes the column; every later line must match it.
            if (column < 0)
                column = int(m.capturedEnd(1));
            QCOMPARE(int(m.capturedEnd(1)), column);
            // The first word of each line is the command name, checked against the list below.
            names << line.trimmed().section(QLatin1Char(' '), 0, 0);
        }
        for (const char *name : {"drives", "dump", "fill", "info", "wipe", "help", "--version"})
            QVERIFY2(names.contains(QLatin1String(name)), name);
    }

    void messagesNameALetteredDriveOnce()
    {
        ScratchOptions options;
        options.fs = ScratchFs::Ext4;
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        const VolumeTable table = VolumeTable::live();
        const Volume *v = table.byMountPoint(volume.mountPoint());
        QVERIFY(v);
        const QString drive = v->letter + QStringLiteral(":");
        // A cluster number far beyond the scratch volume's size, so the dump must fail with exit
        // code 1.
        const Run r = cli({QStringLiteral("dump"), drive, QStringLiteral("--cluster"), QStringLiteral("99999999")});
        QCOMPARE(r.code, 1);
        // The drive is given as "E:" with its colon; the message must name it once, so neither a
        // doubled colon nor a repeated letter may appear.
        QVERIFY2(r.err.startsWith(QStringLiteral("oblivo-cli dump: %1: cluster 99999999").arg(v->letter)), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("::")), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestCliConventions)
#include "test_cli_conventions.moc"
