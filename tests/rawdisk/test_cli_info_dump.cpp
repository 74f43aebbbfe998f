/*
 * Runs the command-line program against scratch volumes and checks its info and dump output, then
 * its exit codes on bad input. Each call goes through cli(), which passes the argument list to
 * runProgram and gets back the exit code and captured output. bytesOfDump turns a dump's text back
 * into bytes, so they can be compared with the same range read straight from the volume's image or
 * device. infoAndDump runs once per data row, for a FAT32 device and an NTFS mount point. failures
 * checks several exit codes with no volume at all, then builds an unformatted volume and a FAT16
 * volume.
 */
#include "support/program_run.h"
#include "support/scratch_volume.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using namespace oblivo::test;

namespace {

using Run = ProgramRun;

Run cli(const QStringList &args)
{
    return runProgram(QStringLiteral(OBLIVO_CLI_PATH), args, 60000);
}

// The bytes of a dump, read back from its hex columns.
QByteArray bytesOfDump(const QString &dump, QStringList *offsets)
{
    QByteArray bytes;
    for (const QString &line : dump.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The offset column is the text before the first space; the caller checks how many there
        // are and the first and last values.
        offsets->append(line.section(QLatin1Char(' '), 0, 0));
        // The hex column starts after the first double space, and 48 characters cover 16 bytes
        // with their separating spaces. fromHex skips the spaces, so a short row padded with
        // blanks yields only its real bytes.
        const QString hex = line.mid(line.indexOf(QLatin1String("  ")) + 2, 16 * 3);
        bytes += QByteArray::fromHex(hex.toLatin1());
    }
    return bytes;
}

} // namespace

class TestCliInfoDump : public QObject {
    Q_OBJECT
private slots:
    void infoAndDump_data();
    void infoAndDump();
    void failures();
};

void TestCliInfoDump::infoAndDump_data()
{
    QTest::addColumn<int>("fs");
    QTest::addColumn<bool>("mounted");
    QTest::addColumn<QString>("fsName");
    QTest::addColumn<int>("clusterBytes");
    QTest::newRow("FAT32 device") << int(ScratchFs::Fat32) << false << "FAT32" << 1024;
    QTest::newRow("NTFS mount point") << int(ScratchFs::Ntfs) << true << "NTFS" << 4096;
}

void TestCliInfoDump::infoAndDump()
{
    QFETCH(int, fs);
    QFETCH(bool, mounted);
    QFETCH(QString, fsName);
    QFETCH(int, clusterBytes);
    ScratchOptions o;
    o.fs = ScratchFs(fs);
    o.size = 40 << 20;
    o.label = QStringLiteral("CLIVOL");
    // The volume is 40 MiB. The NTFS row gives its cluster size to mkfs in bytes, the FAT32 row in
    // 512-byte sectors, so 1024 bytes becomes -s 2.
    o.mkfsArgs = fs == int(ScratchFs::Ntfs) ? QStringList{QStringLiteral("-c"), QString::number(clusterBytes)}
                                            : QStringList{QStringLiteral("-s"), QString::number(clusterBytes / 512)};
    o.mount = mounted;
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume vol(o);
    QVERIFY2(vol.ok(), qPrintable(vol.error()));
    // The NTFS row addresses the volume by its mount point, the FAT32 row by its device path.
    const QString drive = mounted ? vol.mountPoint() : vol.device();

    const Run info = cli({QStringLiteral("info"), drive});
    QCOMPARE(info.code, 0);
    const QStringList lines = info.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QStringLiteral("Volume Label:\tCLIVOL"));
    QCOMPARE(lines.value(2), QStringLiteral("Filesystem:\t") + fsName);
    QVERIFY(lines.contains(QStringLiteral("Sectors/Cluster:\t%1").arg(clusterBytes / 512)));
    // The info listing has 19 non-empty lines for NTFS and 23 for FAT32, so a field added or
    // dropped fails here.
    QCOMPARE(lines.size(), fsName == QLatin1String("NTFS") ? 19 : 23);
    if (fsName == QLatin1String("NTFS"))
        QVERIFY(lines.contains(QStringLiteral("Master File Table Info\t")));

    const Run dump = cli({QStringLiteral("dump"), drive, QStringLiteral("--cluster"), QStringLiteral("2")});
    QCOMPARE(dump.code, 0);
    QStringList offsets;
    const QByteArray bytes = bytesOfDump(dump.out, &offsets);
    // Cluster 2 must equal the bytes from 2 × clusterBytes onwards, so clusters are counted from
    // the volume's first byte. A mounted volume is compared with its device, an unmounted one with
    // its backing image.
    QFile image(mounted ? vol.device() : vol.image());
    QVERIFY(image.open(QIODevice::ReadOnly));
    QVERIFY(image.seek(2 * qint64(clusterBytes)));
    QCOMPARE(bytes, image.read(clusterBytes));
    // There is one row per 16 bytes: 64 rows for 1024-byte clusters, 256 for 4096.
    QCOMPARE(offsets.size(), clusterBytes / 16);
    QCOMPARE(offsets.first(), QStringLiteral("0x000"));
    // The last row starts 16 bytes before the cluster's end and is padded to three hex digits:
    // 1008 gives 0x3F0, 4080 gives 0xFF0. toUpper also raises the prefix, so it is set back to 0x.
    QCOMPARE(offsets.last(), QStringLiteral("0x%1").arg(clusterBytes - 16, 3, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x")));
    // Characters at the right: cluster 0 of either file system shows its OEM name.
    const Run boot = cli({QStringLiteral("dump"), drive, QStringLiteral("--cluster=0")});
    QCOMPARE(boot.code, 0);
    QVERIFY(boot.out.section(QLatin1Char('\n'), 0, 0).contains(fsName == QLatin1String("NTFS") ? "NTFS" : "mkfs.fat"));
}

void TestCliInfoDump::failures()
{
    ScratchOptions o;
    o.fs = ScratchFs::None;
    o.size = 4 << 20;
    o.mount = false;
    // These calls come before OBLIVO_REQUIRE_SCRATCH, so they run even where no scratch volume can
    // be made. A path that does not exist exits with 3.
    QCOMPARE(cli({QStringLiteral("info"), QStringLiteral("/no/such/device")}).code, 3);
    QCOMPARE(cli({QStringLiteral("dump"), QStringLiteral("/no/such/device"), QStringLiteral("--cluster"), QStringLiteral("0")}).code, 3);
    // A dump without --cluster, a negative cluster, and info without a drive each exit with 2.
    QCOMPARE(cli({QStringLiteral("dump"), QStringLiteral("/dev/null")}).code, 2);
    QCOMPARE(cli({QStringLiteral("dump"), QStringLiteral("/dev/null"), QStringLiteral("--cluster"), QStringLiteral("-1")}).code, 2);
    QCOMPARE(cli({QStringLiteral("info")}).code, 2);
    OBLIVO_REQUIRE_SCRATCH(o);

    // A device without a file system: no medium to read.
    ScratchVolume blank(o);
    QVERIFY2(blank.ok(), qPrintable(blank.error()));
    const Run info = cli({QStringLiteral("info"), blank.device()});
    // A device with no file system makes info exit with 1, print its no-disk message on standard
    // output and write something to standard error.
    QCOMPARE(info.code, 1);
    QVERIFY(info.out.contains(QLatin1String("No disk present in this drive.")));
    QVERIFY(!info.err.isEmpty());
    QCOMPARE(cli({QStringLiteral("dump"), blank.device(), QStringLiteral("--cluster"), QStringLiteral("0")}).code, 1);

    // A cluster beyond the volume.
    o.fs = ScratchFs::Fat16;
    o.size = 16 << 20;
    // The volume is 16 MiB FAT16 with two 512-byte sectors per cluster, so clusters are 1024
    // bytes, which the count below relies on.
    o.mkfsArgs = QStringList{QStringLiteral("-s"), QStringLiteral("2")};
    ScratchVolume fat(o);
    QVERIFY2(fat.ok(), qPrintable(fat.error()));
    const Run beyond = cli({QStringLiteral("dump"), fat.device(), QStringLiteral("--cluster"), QStringLiteral("99999999")});
    QCOMPARE(beyond.code, 1);
    QVERIFY2(beyond.err.contains(QLatin1String("beyond the volume")), qPrintable(beyond.err));
    QCOMPARE(cli({QStringLiteral("dump"), fat.device(), QStringLiteral("--cluster"), QStringLiteral("0")}).code, 0);
    // The last cluster of the volume is the one before the count: it is dumped, with
    // the volume's last bytes; the count itself would be the sector after the volume.
    const qint64 count = o.size / 1024;
    const Run last = cli({QStringLiteral("dump"), fat.device(), QStringLiteral("--cluster"), QString::number(count - 1)});
    QCOMPARE(last.code, 0);
    QFile image(fat.image());
    QVERIFY(image.open(QIODevice::ReadOnly));
    QVERIFY(image.seek(o.size - 1024));
    QStringList offsets;
    QCOMPARE(bytesOfDump(last.out, &offsets), image.read(1024));
    const Run past = cli({QStringLiteral("dump"), fat.device(), QStringLiteral("--cluster"), QString::number(count)});
    QCOMPARE(past.code, 1);
    QVERIFY2(past.err.contains(QLatin1String("beyond the volume")), qPrintable(past.err));
    // A refused cluster prints nothing on standard output, not even a partial dump.
    QVERIFY(past.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestCliInfoDump)
#include "test_cli_info_dump.moc"
