// Reports: the outcome judged from the figures, the JSON document, the PDF's text, the
// folder of the invoking user and the device facts.
#include "report/device_facts.h"
#include "report/report_folder.h"
#include "report/report_pdf.h"
#include "report/wipe_report.h"
#include "support/scratch_volume.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace oblivo;
using namespace oblivo::test;

namespace {

// A verification in which all 1000 unallocated clusters of 4096 bytes were read and all held 0x00,
// with full coverage and a pass; the outcome rows change single fields of it.
ReportVerification cleanVerification()
{
    ReportVerification v;
    v.status = QStringLiteral("done");
    v.expected = QStringLiteral("0x00");
    v.clusterSize = 4096;
    v.unallocatedClusters = v.clustersRead = v.clustersMatching = 1000;
    v.coverage = 100;
    v.passed = true;
    return v;
}

// A completed three-pass wipe of an 8 GiB USB disk, formatted from FAT32 to NTFS, with a clean
// verification; each test changes only the fields its case needs and then calls finish().
WipeReport sampleWipe()
{
    WipeReport r = newReport(WipeReport::Operation::Wipe);
    // Ends 75 seconds after it started, which jsonDocument reads back as durationSeconds 75.
    r.ended = r.started.addSecs(75);
    // int64_t(8) << 30 is 8 GiB; the trailing false is the rotational flag, which jsonDocument
    // expects as false in the JSON.
    r.disk = {QStringLiteral("/dev/sdz"), QStringLiteral("ACME"), QStringLiteral("FlashStick 3000"),
              QStringLiteral("SN-42"), QStringLiteral("usb"), int64_t(8) << 30, false};
    r.letter = QStringLiteral("E");
    r.formatted = true;
    r.before = {QStringLiteral("OLD"), QStringLiteral("FAT32"), QStringLiteral("1234-ABCD"), 4096, int64_t(8) << 30};
    r.after = {QStringLiteral("NEW"), QStringLiteral("NTFS"), QStringLiteral("0011223344556677"), 4096, int64_t(8) << 30};
    r.method = 3;
    r.methodName = QStringLiteral("British HMG IS5 (3 passes - slow)");
    r.passesRequested = 3;
    r.passesCompleted = 3;
    // jsonDocument expects this seed in the JSON as the eight-digit lower-case hex string
    // "0x0badf00d".
    r.randomSeed = 0x0badf00du;
    // Passes 1 to 3 get the patterns 0x00, 0xFF and "random 0x3C", each with 100 MiB and 101 MiB
    // figures; jsonDocument reads the 101 MiB one back as the third pass's deviceBytesWritten.
    for (int i = 1; i <= 3; ++i)
        r.passes.append({i, i == 1 ? QStringLiteral("0x00") : i == 2 ? QStringLiteral("0xFF") : QStringLiteral("random 0x3C"),
                         int64_t(100) << 20, int64_t(101) << 20});
    r.verification = cleanVerification();
    return r;
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the variant that outcome() applies in its switch, the expected outcome text,
    // and one reason that must be among the report's reasons; an empty reason means there must be
    // none at all.
    void outcome_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("reason");
        QTest::newRow("clean") << 0 << "Erased" << "";
        QTest::newRow("mismatches") << 1 << "Erased with warnings" << "3 unallocated clusters in 2 ranges do not hold 0x00 (the first at cluster 77).";
        QTest::newRow("short passes") << 2 << "Erased with warnings" << "Only 2 of 3 passes were completed.";
        QTest::newRow("stopped") << 3 << "Stopped" << "Stopped by the user after 1 of 3 passes.";
        QTest::newRow("failed") << 4 << "Failed" << "Write error on E:\\$oblivo\\tmp0001: I/O error";
        QTest::newRow("not verified") << 5 << "Erased with warnings" << "The free space was not verified after the last pass.";
        QTest::newRow("verification stopped") << 6 << "Stopped" << "Stopped by the user after 3 of 3 passes.";
        QTest::newRow("verification failed") << 7 << "Erased with warnings" << "The verification failed: no driver";
        QTest::newRow("unreadable") << 8 << "Erased with warnings" << "5 unallocated clusters could not be read.";
    }

    void outcome()
    {
        QFETCH(int, variant);
        QFETCH(QString, outcome);
        QFETCH(QString, reason);
        WipeReport r = sampleWipe();
        // Variant 0 matches no case and leaves the sample as it is, so it must come out "Erased"
        // with no reasons.
        switch (variant) {
        case 1:
            r.verification->mismatchingClusters = 3;
            r.verification->mismatchRangeCount = 2;
            // Ranges are {first cluster, count}: 77 and 78, plus 90, make 3 clusters in 2 ranges,
            // and the reason names 77 as the first.
            r.verification->mismatches = {{77, 2}, {90, 1}};
            break;
        case 2: r.passesCompleted = 2; break;
        // Stopped after the first pass with no verification at all, so the outcome is "Stopped"
        // rather than a warning about the missing verification.
        case 3: r.stopped = true; r.passesCompleted = 1; r.verification.reset(); break;
        case 4: r.failure = QStringLiteral("Write error on E:\\$oblivo\\tmp0001: I/O error"); break;
        case 5: r.verification.reset(); break;
        // A stopped verification makes the whole outcome "Stopped", even though all 3 passes were
        // completed.
        case 6: r.verification->status = QStringLiteral("stopped"); break;
        case 7: r.verification->status = QStringLiteral("failed"); r.verification->error = QStringLiteral("no driver"); break;
        case 8: r.verification->unreadableClusters = 5; break;
        }
        // finish() derives the outcome and the reasons from the figures, so it must come after the
        // changes above.
        r.finish();
        QCOMPARE(WipeReport::outcomeText(r.outcome), outcome);
        if (reason.isEmpty())
            QVERIFY2(r.reasons.isEmpty(), qPrintable(r.reasons.join(QLatin1Char('|'))));
        else
            QVERIFY2(r.reasons.contains(reason), qPrintable(r.reasons.join(QLatin1Char('|'))));
        // The JSON carries the same outcome text as outcomeText().
        QCOMPARE(r.toJson().value(QStringLiteral("outcome")).toString(), outcome);
    }

    void jsonDocument()
    {
        WipeReport r = sampleWipe();
        // One range from cluster 500 of 2 clusters; the JSON gives lastCluster as first plus count
        // minus one, that is 501.
        r.verification->mismatchingClusters = 2;
        r.verification->mismatchRangeCount = 1;
        r.verification->mismatches = {{500, 2}};
        r.finish();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.json"));
        // An empty string from writeReportJson means the file was written.
        QVERIFY(writeReportJson(r, path).isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject j = QJsonDocument::fromJson(f.readAll()).object();
        QCOMPARE(j.value(QStringLiteral("schema")).toString(), QStringLiteral("oblivo-wipe-report"));
        QCOMPARE(j.value(QStringLiteral("schemaVersion")).toInt(), 1);
        QCOMPARE(j.value(QStringLiteral("operation")).toString(), QStringLiteral("wipe"));
        QCOMPARE(j.value(QStringLiteral("durationSeconds")).toDouble(), 75.0);
        QCOMPARE(j[QStringLiteral("disk")][QStringLiteral("serial")].toString(), QStringLiteral("SN-42"));
        // The default of true makes a missing key fail the comparison instead of passing as false.
        QCOMPARE(j[QStringLiteral("disk")][QStringLiteral("rotational")].toBool(true), false);
        QCOMPARE(j[QStringLiteral("volume")][QStringLiteral("before")][QStringLiteral("fileSystem")].toString(), QStringLiteral("FAT32"));
        QCOMPARE(j[QStringLiteral("volume")][QStringLiteral("after")][QStringLiteral("uuid")].toString(), QStringLiteral("0011223344556677"));
        QCOMPARE(j[QStringLiteral("method")][QStringLiteral("randomSeed")].toString(), QStringLiteral("0x0badf00d"));
        const QJsonArray passes = j.value(QStringLiteral("passes")).toArray();
        QCOMPARE(passes.size(), 3);
        QCOMPARE(passes[2][QStringLiteral("pattern")].toString(), QStringLiteral("random 0x3C"));
        QCOMPARE(passes[2][QStringLiteral("deviceBytesWritten")].toDouble(), double(int64_t(101) << 20));
        const QJsonObject v = j.value(QStringLiteral("verification")).toObject();
        QCOMPARE(v[QStringLiteral("mismatchRanges")][0][QStringLiteral("firstCluster")].toInt(), 500);
        QCOMPARE(v[QStringLiteral("mismatchRanges")][0][QStringLiteral("lastCluster")].toInt(), 501);
        QCOMPARE(j.value(QStringLiteral("outcome")).toString(), QStringLiteral("Erased with warnings"));
        // A non-rotational disk gets two scope sentences: how the free space was overwritten, and
        // the wear-levelling caveat.
        const QStringList scope = j.value(QStringLiteral("scope")).toVariant().toStringList();
        QCOMPARE(scope.size(), 2);
        QVERIFY(scope[0].contains(QStringLiteral("free space of one volume (E:) was overwritten through its file system, after a format")));
        QVERIFY(scope[1].contains(QStringLiteral("Wear levelling")));

        // A rotational disk drops the wear-levelling sentence and keeps one.
        r.disk.rotational = true;
        QCOMPARE(r.scope().size(), 1);
    }

    void pdfRenders()
    {
        // pdftotext is used to read the PDF's text back; without it the test is skipped.
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        WipeReport r = sampleWipe();
        r.stopped = true;
        r.passesCompleted = 1;
        r.verification.reset();
        r.finish();
        QTemporaryDir dir;
        // The space in the name checks that pdfPathFor only swaps the extension and keeps the rest
        // of the path.
        const QString json = dir.filePath(QStringLiteral("E report.json"));
        QCOMPARE(pdfPathFor(json), dir.filePath(QStringLiteral("E report.pdf")));
        QVERIFY(writeReportPdf(r, pdfPathFor(json)).isEmpty());
        QProcess p;
        // "-layout" keeps the columns, and "-" sends the text to standard output.
        p.start(pdftotext, {QStringLiteral("-layout"), pdfPathFor(json), QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        // simplified() collapses line breaks and runs of spaces, so phrases that the layout breaks
        // across lines still match.
        const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
        // "Not performed." is what the PDF must show for the verification this report does not
        // have.
        for (const char *expected : {"Outcome: Stopped", "Stopped by the user after 1 of 3 passes.", "FlashStick 3000",
                                     "SN-42", "British HMG IS5 (3 passes - slow)", "1 of 3 completed", "random 0x3C",
                                     "Wear levelling", "Not performed."})
            QVERIFY2(text.contains(QLatin1String(expected)), qPrintable(QStringLiteral("%1 missing in: %2").arg(QLatin1String(expected), text)));
    }

    void fileNames()
    {
        // A UTC time keeps the expected names independent of the local time zone.
        const QDateTime t(QDate(2026, 12, 17), QTime(5, 30, 12), Qt::UTC);
        // The drive letter is upper-cased, and the space and slash in the serial become hyphens;
        // an empty serial drops the last part entirely.
        QCOMPARE(reportBaseName(t, QStringLiteral("e"), QStringLiteral("SN 42/x")), QStringLiteral("2026-12-17_053012_E_SN-42-x"));
        QCOMPARE(reportBaseName(t, QStringLiteral("E"), QString()), QStringLiteral("2026-12-17_053012_E"));

        // A second wipe in the same second does not take the first one's report.
        QTemporaryDir dir;
        const QString base = QStringLiteral("2026-12-17_053012_E");
        // With nothing there the plain name is free. Once the .json exists the name gets "-2". A
        // lone "-2.pdf" also uses up suffix 2, so the JSON and PDF of one report always share a
        // number.
        QCOMPARE(freeReportPath(dir.path(), base), dir.filePath(base + QStringLiteral(".json")));
        QFile(dir.filePath(base + QStringLiteral(".json"))).open(QIODevice::WriteOnly);
        QCOMPARE(freeReportPath(dir.path(), base), dir.filePath(base + QStringLiteral("-2.json")));
        QFile(dir.filePath(base + QStringLiteral("-2.pdf"))).open(QIODevice::WriteOnly);
        QCOMPARE(freeReportPath(dir.path(), base), dir.filePath(base + QStringLiteral("-3.json")));
    }

    // Run as root on behalf of a user: the folder is that user's documents folder, and
    // files are made as that user, through no link the user placed.
    void invokingUsersFolder()
    {
        if (::geteuid() != 0)
            QSKIP("needs root");
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("no user nobody here");
        // PKEXEC_UID names the invoking user; it is unset right after the call so that later code
        // does not see it.
        qputenv("PKEXEC_UID", QByteArray::number(uint(nobody->pw_uid)));
        InvokingUser user = invokingUser();
        qunsetenv("PKEXEC_UID");
        QCOMPARE(user.uid, nobody->pw_uid);
        QCOMPARE(user.name, QStringLiteral("nobody"));

        // The temporary directory is opened to 0755 so that user nobody can reach the home folder
        // below it.
        QTemporaryDir dir;
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        user.home = dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(user.home + QStringLiteral("/.config")));
        // Without user-dirs.dirs, the documents folder is ~/Documents.
        QCOMPARE(documentsFolderOf(user), user.home + QStringLiteral("/Documents"));
        {
            QFile dirs(user.home + QStringLiteral("/.config/user-dirs.dirs"));
            QVERIFY(dirs.open(QIODevice::WriteOnly));
            // $HOME in XDG_DOCUMENTS_DIR is resolved to user.home, giving home/Dokumente.
            dirs.write("# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
        }
        QCOMPARE(documentsFolderOf(user), user.home + QStringLiteral("/Dokumente"));
        ::chown(QFile::encodeName(user.home).constData(), user.uid, user.gid);

        const QString folder = documentsFolderOf(user) + QStringLiteral("/Oblivo");
        // The folder is expected to end up owned by the user, which the stat below checks.
        QVERIFY(makeReportFolder(folder, user).isEmpty());
        WipeReport r = sampleWipe();
        r.finish();
        {
            // While this object lives, files are created as the user, so r.json gets the user's
            // uid.
            AsInvokingUser as(user);
            QVERIFY(writeReportJson(r, folder + QStringLiteral("/r.json")).isEmpty());
        }
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder + QStringLiteral("/r.json")).constData(), &st), 0);
        QCOMPARE(st.st_uid, user.uid);
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(st.st_uid, user.uid);

        // A link from the user's folder to a file only root may write is not written through.
        const QString secret = dir.filePath(QStringLiteral("rootonly"));
        // A root-owned 0700 directory that user nobody cannot write into.
        QVERIFY(QDir().mkpath(secret));
        ::chmod(QFile::encodeName(secret).constData(), 0700);
        // The link sits in the user-owned folder and points into the root-only directory.
        QVERIFY(QFile::link(secret + QStringLiteral("/target.pdf"), folder + QStringLiteral("/link.pdf")));
        {
            AsInvokingUser as(user);
            // Written as the user, the PDF must fail with an error, and the target must not
            // appear.
            QVERIFY(!writeReportPdf(r, folder + QStringLiteral("/link.pdf")).isEmpty());
        }
        QVERIFY(!QFile::exists(secret + QStringLiteral("/target.pdf")));
        // Back to root afterwards.
        QVERIFY(QFile(secret + QStringLiteral("/after")).open(QIODevice::WriteOnly));
    }

    void loopDeviceFacts()
    {
        // A 4 MiB loop device with no file system and no mount.
        ScratchOptions o;
        o.fs = ScratchFs::None;
        o.size = 4 << 20;
        o.mount = false;
        OBLIVO_REQUIRE_SCRATCH(o);
        ScratchVolume volume(o);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        // For a loop device, the bus is "loop", the model is "Loop device" and the size is the
        // image's size.
        const ReportDisk disk = diskFactsOf(volume.device());
        QCOMPARE(disk.device, volume.device());
        QCOMPARE(disk.bus, QStringLiteral("loop"));
        QCOMPARE(disk.model, QStringLiteral("Loop device"));
        QCOMPARE(disk.size, int64_t(4) << 20);
        // The device's written-bytes counter is read before and after a write of a known size.
        const auto before = deviceBytesWritten(volume.device());
        QVERIFY(before.has_value());
        {
            QFile dev(volume.device());
            QVERIFY(dev.open(QIODevice::WriteOnly));
            // 1 MiB of 'x' goes straight to the device; flush and fsync push it out so that the
            // counter includes it.
            QCOMPARE(dev.write(QByteArray(1 << 20, 'x')), qint64(1 << 20));
            dev.flush();
            ::fsync(dev.handle());
        }
        const auto after = deviceBytesWritten(volume.device());
        QVERIFY(after.has_value());
        // ">=" rather than "==", since other writes to the device can add to the counter too.
        QVERIFY2(*after - *before >= (1 << 20), qPrintable(QStringLiteral("%1 -> %2").arg(*before).arg(*after)));
    }
};

// QTEST_MAIN supplies main(), and the moc include provides the Q_OBJECT code of TestReport.
QTEST_MAIN(TestReport)
#include "test_report.moc"
