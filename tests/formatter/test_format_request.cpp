/*
 * Tests the formatter's argument parser, its per-file-system label check and its extent
 * normalization. The parse and label slots are data driven: each _data function adds rows, and the
 * slot of the same name fetches one row and compares the result field by field. In parse rows, a
 * flags string of letters stands for the request's booleans.
 */
#include "formatter/format_request.h"
#include "formatter/old_metadata.h"

#include <QTest>

using namespace oblivo::formatter;

Q_DECLARE_METATYPE(FileSystem)

class TestFormatRequest : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void label_data();
    void label();
    void normalize();
};

void TestFormatRequest::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<FileSystem>("fs");
    QTest::addColumn<QString>("label");
    // A letter in flags means that boolean is expected true: q quick, x forced dismount, y no
    // prompt, v label given.
    QTest::addColumn<QString>("flags"); // q, x, y, v for a given label

    QTest::newRow("driver's quick line") << QStringList{"E:", "/FS:NTFS", "/v:BLANK", "/q", "/x"} << true << "E"
                                         << FileSystem::Ntfs << "BLANK" << "qxv";
    // An empty string argument is ignored, and a lowercase drive letter comes back upper-cased.
    QTest::newRow("empty quick slot skipped") << QStringList{"e:", "/FS:FAT32", "/v:X", "", "/x", "/y"} << true << "E"
                                              << FileSystem::Fat32 << "X" << "xyv";
    // Options may come in any order and letter case, and "d:\" is read as drive D.
    QTest::newRow("any letter case") << QStringList{"/fs:exfat", "/V:data", "/Q", "d:\\"} << true << "D"
                                     << FileSystem::Exfat << "data" << "qv";
    QTest::newRow("FAT") << QStringList{"F:", "/FS:FAT"} << true << "F" << FileSystem::Fat << "" << "";
    // "/v:" with nothing after it still counts as a given label, but an empty one.
    QTest::newRow("empty label given") << QStringList{"F:", "/FS:FAT", "/v:"} << true << "F" << FileSystem::Fat << ""
                                       << "v";
    // Only a drive letter names the target; a device path or a bare directory name is refused.
    QTest::newRow("device path refused") << QStringList{"/dev/loop0", "/FS:NTFS"} << false << "" << FileSystem::Ntfs
                                         << "" << "";
    QTest::newRow("mount point refused") << QStringList{"mnt", "/FS:NTFS"} << false << "" << FileSystem::Ntfs << ""
                                         << "";
    QTest::newRow("digit is no letter") << QStringList{"1:", "/FS:NTFS"} << false << "" << FileSystem::Ntfs << ""
                                        << "";
    QTest::newRow("two drives") << QStringList{"E:", "F:", "/FS:NTFS"} << false << "" << FileSystem::Ntfs << "" << "";
    QTest::newRow("unknown fs") << QStringList{"E:", "/FS:EXT4"} << false << "" << FileSystem::Ntfs << "" << "";
    QTest::newRow("unknown option") << QStringList{"E:", "/FS:NTFS", "/P:3"} << false << "" << FileSystem::Ntfs << ""
                                    << "";
    // Everything after "/v:" is the label, slashes included, so it is never read as an option.
    QTest::newRow("label with slashes is the label") << QStringList{"E:", "/FS:NTFS", "/v:A/B/C", "/x"} << true << "E"
                                                    << FileSystem::Ntfs << "A/B/C" << "xv";
    // Here the label looks like a device path but is still taken as the label, and the drive comes
    // from "E:".
    QTest::newRow("label that looks like a path") << QStringList{"E:", "/v:/dev/sda", "/FS:exFAT"} << true << "E"
                                                  << FileSystem::Exfat << "/dev/sda" << "v";
    QTest::newRow("no drive") << QStringList{"/FS:NTFS"} << false << "" << FileSystem::Ntfs << "" << "";
    QTest::newRow("no fs") << QStringList{"E:", "/q"} << false << "" << FileSystem::Ntfs << "" << "";
}

void TestFormatRequest::parse()
{
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    FormatRequest r;
    QString error;
    QCOMPARE(parseFormatArguments(args, &r, &error), ok);
    if (!ok) {
        // Every refusal must come with a message.
        QVERIFY(!error.isEmpty());
        return;
    }
    QFETCH(QString, letter);
    QFETCH(FileSystem, fs);
    QFETCH(QString, label);
    QFETCH(QString, flags);
    // The letter is compared as a string: "E:" gives "E".
    QCOMPARE(QString(r.letter), letter);
    QCOMPARE(r.fs, fs);
    QCOMPARE(r.label, label);
    QCOMPARE(r.quick, flags.contains('q'));
    QCOMPARE(r.forceDismount, flags.contains('x'));
    QCOMPARE(r.noPrompt, flags.contains('y'));
    QCOMPARE(r.labelGiven, flags.contains('v'));
}

void TestFormatRequest::label_data()
{
    QTest::addColumn<FileSystem>("fs");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("stored");

    // NTFS allows up to 32 characters; exFAT and FAT allow up to 11.
    QTest::newRow("ntfs 32") << FileSystem::Ntfs << QString(32, 'a') << true << QString(32, 'a');
    QTest::newRow("ntfs 33") << FileSystem::Ntfs << QString(33, 'a') << false << "";
    QTest::newRow("ntfs keeps case and punctuation") << FileSystem::Ntfs << "My.Data+1" << true << "My.Data+1";
    QTest::newRow("ntfs control char") << FileSystem::Ntfs << "a\tb" << false << "";
    QTest::newRow("exfat 11") << FileSystem::Exfat << "Daten-2024x" << true << "Daten-2024x";
    QTest::newRow("exfat 12") << FileSystem::Exfat << "Daten-2024xy" << false << "";
    QTest::newRow("exfat unicode") << FileSystem::Exfat << QString::fromUtf8("Müll") << true << QString::fromUtf8("Müll");
    QTest::newRow("exfat star") << FileSystem::Exfat << "a*b" << false << "";
    // FAT labels are stored upper-cased, and a dot, a slash or a non-ASCII letter is refused.
    QTest::newRow("fat upper-cased") << FileSystem::Fat32 << "usb stick" << true << "USB STICK";
    QTest::newRow("fat 12 chars") << FileSystem::Fat << "ABCDEFGHIJKL" << false << "";
    QTest::newRow("fat dot") << FileSystem::Fat32 << "A.B" << false << "";
    QTest::newRow("fat slash") << FileSystem::Fat32 << "A/B" << false << "";
    QTest::newRow("exfat slash") << FileSystem::Exfat << "A/B" << false << "";
    QTest::newRow("fat non-ascii") << FileSystem::Fat << QString::fromUtf8("MÜLL") << false << "";
    QTest::newRow("fat empty") << FileSystem::Fat << "" << true << "";
}

void TestFormatRequest::label()
{
    QFETCH(FileSystem, fs);
    QFETCH(QString, label);
    QFETCH(bool, ok);
    QFETCH(QString, stored);
    const LabelCheck c = checkLabel(fs, label);
    QCOMPARE(c.ok, ok);
    QCOMPARE(c.label, stored);
    // A reason is given exactly when the label is refused.
    QCOMPARE(c.reason.isEmpty(), ok);
}

void TestFormatRequest::normalize()
{
    // Overlapping and touching extents merge; parts beyond the volume are cut off.
    const QList<Extent> in{{100, 50}, {0, 10}, {10, 5}, {120, 100}, {990, 50}, {2000, 5}, {30, 0}};
    // Traced: {0,10} and {10,5} touch and become {0,15}; {100,50} and {120,100} overlap and become
    // 100 to 220, that is {100,120}; {990,50} is cut to {990,10} at the 1000-byte end; {2000,5},
    // beyond the volume, and {30,0}, empty, are dropped.
    const QList<Extent> want{{0, 15}, {100, 120}, {990, 10}};
    QCOMPARE(normalizeExtents(in, 1000), want);
}

QTEST_GUILESS_MAIN(TestFormatRequest)
#include "test_format_request.moc"
