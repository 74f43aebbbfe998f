/*
 * Checks how a volume's identity (label, serial, file-system name) and a boot sector are turned
 * into named InfoRow lines and an optional cluster maximum. decodeBootSector takes two optional
 * sector readers, and counting fakes show which reader each OS family and file system makes it
 * call, and how a failed or short read is shown. Stored fixture sectors pin decoded values.
 * clusterMaximumOf is checked on its rounding and bounds. Real volumes made by mkfs are bound to a
 * drive letter, read through ClusterReader and decodeSelectedDrive, and compared with the serial
 * read straight from the image.
 */
#include "rawdisk/drive_locator.h"
#include "rawdisk/raw_disk_access_component.h"
#include "support/fixture_file.h"
#include "support/scratch_volume.h"
#include "rawdisk/boot_sector_decoder.h"
#include "rawdisk/drive_decoding.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

using namespace oblivo;
using namespace oblivo::test;

namespace {

// Fixture sectors live under "bootsectors/" in the test data.
QByteArray fixture(const QString &name)
{
    return fixtureFile(QStringLiteral("bootsectors/") + name);
}

// The three rows every decoding starts with, in this order.
const QStringList kIdentity{QStringLiteral("Volume Label:"), QStringLiteral("Serial Number:"),
                            QStringLiteral("Filesystem:")};
// The row names, in order, that all three FAT variants produce. Names are compared exactly, so the
// trailing space in "Heads: " is part of the expected name.
const QStringList kFatNames{
    QStringLiteral("OEM Name:"), QStringLiteral("Bytes/Sector:"), QStringLiteral("Sectors/Cluster:"),
    QStringLiteral("Reserved Sectors:"), QStringLiteral("# of FAT Copies:"),
    QStringLiteral("Root Entry Count Limit:"), QStringLiteral("Old Sectors:"),
    QStringLiteral("Media Descriptor:"), QStringLiteral("Old Sectors/FAT:"), QStringLiteral("Sectors/Track:"),
    QStringLiteral("Heads: "), QStringLiteral("Hidden Sectors:"), QStringLiteral("Sector Count:"),
    QStringLiteral("Flags:"), QStringLiteral("Version:"), QStringLiteral("Root Directory Start Cluster:"),
    QStringLiteral("Filesystem Info Sector:"), QStringLiteral("FAT Backup Sector:"),
    QStringLiteral("Drive Number:"), QStringLiteral("Extra Signature:")};
// "Master File Table Info" has no colon, and whichRows expects its value to be empty.
const QStringList kNtfsNames{
    QStringLiteral("OEM Name:"), QStringLiteral("Bytes/Sector:"), QStringLiteral("Sectors/Cluster:"),
    QStringLiteral("Reserved Sectors:"), QStringLiteral("Media Descriptor:"), QStringLiteral("Sectors/Track:"),
    QStringLiteral("Heads:"), QStringLiteral("Hidden Sectors:"), QStringLiteral("Total Sector Count:"),
    QStringLiteral("Drive Ext. Serial Number:"), QStringLiteral("Boot Block Checksum:"),
    QStringLiteral("Master File Table Info"), QStringLiteral("Starting Cluster:"),
    QStringLiteral("Mirror Starting Cluster:"), QStringLiteral("File Record Size (Bytes):"),
    QStringLiteral("Index Block Size (Bytes):")};
const QStringList kExfatNames{
    QStringLiteral("OEM Name:"), QStringLiteral("Bytes/Sector:"), QStringLiteral("Sectors/Cluster:"),
    QStringLiteral("Cluster Size:"), QStringLiteral("Partition Offset:"), QStringLiteral("Sector Count:"),
    QStringLiteral("FAT Offset:"), QStringLiteral("FAT Length:"), QStringLiteral("# of FAT Copies:"),
    QStringLiteral("Cluster Heap Offset:"), QStringLiteral("Cluster Count:"),
    QStringLiteral("Root Directory Start Cluster:"), QStringLiteral("Volume Serial Number:"),
    QStringLiteral("Revision:"), QStringLiteral("Volume Flags:"), QStringLiteral("Drive Number:"),
    QStringLiteral("Percent in Use:")};

// Keeps order and duplicates, so comparing lists checks row order and count as well as names.
QStringList namesOf(const QList<InfoRow> &rows)
{
    QStringList names;
    for (const InfoRow &r : rows)
        names << r.name;
    return names;
}

// Returns the first row with that name. "<missing>" makes an absent row fail the comparison with a
// readable value.
QString valueOf(const QList<InfoRow> &rows, const QString &name)
{
    for (const InfoRow &r : rows)
        if (r.name == name)
            return r.value;
    return QStringLiteral("<missing>");
}

// NotOffered gives an empty SectorReader. Short returns only the first 100 bytes of the sector.
enum Read { NotOffered, Succeeds, Fails, Short };

// The lambda captures the sector, mode and counter pointer by value. Each call counts, even one
// that fails or comes back short, so a count shows whether the decoder asked at all.
SectorReader reader(Read how, const QByteArray &sector, int *calls)
{
    if (how == NotOffered)
        return {};
    return [=]() -> std::optional<QByteArray> {
        ++*calls;
        if (how == Fails)
            return std::nullopt;
        return how == Short ? sector.left(100) : sector;
    };
}

} // namespace

class TestBootSectorDecoder : public QObject {
    Q_OBJECT
private slots:
    void whichRows_data();
    void whichRows();
    void fixtureValues_data();
    void fixtureValues();
    void clusterMaximum_data();
    void clusterMaximum();
    void identityFormats();
    void realVolumes_data();
    void realVolumes();
};

// ntRead and vwRead set how the first and second reader behave; ntCalls and vwCalls are how often
// each must be called. FAT reads through the first reader on "NT" and the second on "9x", and
// reads nothing on any other family. NTFS always uses the first, even on "9x". A failed or short
// FAT read quietly leaves only the identity, while a failed NTFS read adds one error row. UDF,
// another file system, and an empty name read nothing.
void TestBootSectorDecoder::whichRows_data()
{
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("ntRead");
    QTest::addColumn<int>("vwRead");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("hasMaximum");
    QTest::addColumn<int>("ntCalls");
    QTest::addColumn<int>("vwCalls");

    const QString notice1 = QStringLiteral("CD-/DVD-ROM filesystem.");
    const QString notice2 = QStringLiteral("Boot sector not available, but raw clusters can still be read.");
    QTest::newRow("FAT32 on NT") << "FAT32" << "NT" << int(Succeeds) << int(Succeeds) << kIdentity + kFatNames << true << 1 << 0;
    QTest::newRow("FAT on 9x") << "FAT" << "9x" << int(Succeeds) << int(Succeeds) << kIdentity + kFatNames << true << 0 << 1;
    QTest::newRow("FAT, other family") << "FAT" << "Win32S" << int(Succeeds) << int(Succeeds) << kIdentity << false << 0 << 0;
    QTest::newRow("FAT read fails quietly") << "FAT32" << "NT" << int(Fails) << int(Succeeds) << kIdentity << false << 1 << 0;
    QTest::newRow("FAT short read") << "FAT32" << "NT" << int(Short) << int(Succeeds) << kIdentity << false << 1 << 0;
    QTest::newRow("NTFS") << "NTFS" << "NT" << int(Succeeds) << int(NotOffered) << kIdentity + kNtfsNames << true << 1 << 0;
    QTest::newRow("NTFS on 9x reads the NT way") << "NTFS" << "9x" << int(Succeeds) << int(Succeeds) << kIdentity + kNtfsNames << true << 1 << 0;
    QTest::newRow("NTFS read fails") << "NTFS" << "NT" << int(Fails) << int(Succeeds)
                                     << kIdentity + QStringList{QStringLiteral("ERROR - Unable to read boot sector!")} << false << 1 << 0;
    QTest::newRow("UDF") << "UDF" << "NT" << int(Succeeds) << int(Succeeds) << kIdentity + QStringList{notice1, notice2} << false << 0 << 0;
    QTest::newRow("other file system") << "EXT4" << "NT" << int(Succeeds) << int(Succeeds) << kIdentity << false << 0 << 0;
    QTest::newRow("no medium") << "" << "NT" << int(Succeeds) << int(Succeeds)
                               << kIdentity + QStringList{QStringLiteral("No disk present in this drive.")} << false << 0 << 0;
}

// NTFS rows get the NTFS fixture and all others the FAT32 one; the label is "LBL" and the serial
// 0x1234.
void TestBootSectorDecoder::whichRows()
{
    QFETCH(QString, fileSystem);
    QFETCH(QString, family);
    QFETCH(int, ntRead);
    QFETCH(int, vwRead);
    QFETCH(QStringList, names);
    QFETCH(bool, hasMaximum);
    QFETCH(int, ntCalls);
    QFETCH(int, vwCalls);
    const QByteArray sector = fileSystem.contains(QLatin1String("NTFS"))
        ? fixture(QStringLiteral("ntfs_negative_codes.bin"))
        : fixture(QStringLiteral("fat32_huge_count.bin"));
    int nt = 0, vw = 0;
    const BootDecoding d = decodeBootSector({QStringLiteral("LBL"), 0x1234, fileSystem}, family,
                                            reader(Read(ntRead), sector, &nt), reader(Read(vwRead), sector, &vw));
    QCOMPARE(namesOf(d.rows), names);
    // After the three identity rows, a value is empty only for the MFT heading or when no
    // boot-sector fields were decoded (no "OEM Name:" expected). Example: on "NTFS read fails",
    // row 3 is the error text and its value is empty.
    for (int i = 3; i < d.rows.size(); ++i)
        QCOMPARE(d.rows[i].value.isEmpty(), d.rows[i].name == QLatin1String("Master File Table Info")
                                                || !names.contains(QStringLiteral("OEM Name:")));
    QCOMPARE(d.clusterMaximum.has_value(), hasMaximum);
    QCOMPARE(nt, ntCalls);
    QCOMPARE(vw, vwCalls);
}

// expected alternates a row name and its value; only the listed rows are checked.
void TestBootSectorDecoder::fixtureValues_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<QStringList>("expected"); // name, value, name, value, ...
    QTest::addColumn<int>("maximum");

    // exFAT shows its own fields, not the zeros a FAT parameter block would read.
    QTest::newRow("exFAT, no sectors-per-cluster byte")
        << "exfat_spc0.bin" << "exFAT"
        << QStringList{"OEM Name:", "EXFAT   ", "Bytes/Sector:", "512", "Sectors/Cluster:", "8",
                       "Cluster Size:", "4096", "Sector Count:", "131072 (64 MB)", "FAT Offset:", "128",
                       "FAT Length:", "128", "Cluster Heap Offset:", "256", "Cluster Count:", "16352",
                       "Root Directory Start Cluster:", "4", "Volume Serial Number:", "1234ABCD",
                       "Revision:", "0.00", "Volume Flags:", "0", "Drive Number:", "0"}
        << 16384;
    // 4294967295 sectors is about 2048 GB. The maximum of about 2^29 would not fit the first
    // table's bound, so it appears here as the bound itself.
    QTest::newRow("FAT32, 2^32-1 blocks")
        << "fat32_huge_count.bin" << "FAT32"
        << QStringList{"OEM Name:", "MSWIN4.1", "Media Descriptor:", "248", "Heads: ", "255",
                       "Hidden Sectors:", "2048", "Sector Count:", "4294967295 (2048 GB)", "Drive Number:", "384",
                       "Extra Signature:", "41", "Root Directory Start Cluster:", "2",
                       "Filesystem Info Sector:", "1", "FAT Backup Sector:", "6"}
        << 2147483647;
    // 8589934592 / 33554432 = 256, so the maximum divides the count by 256, although the row shows
    // the raw byte 248.
    QTest::newRow("NTFS, negative codes")
        << "ntfs_negative_codes.bin" << "NTFS"
        << QStringList{"Sectors/Cluster:", "248", "Total Sector Count:", "8589934592 (4096 GB)",
                       "Drive Ext. Serial Number:", "1122334455667788", "Boot Block Checksum:", "00000000",
                       "Starting Cluster:", "4", "Mirror Starting Cluster:", "16777216",
                       "File Record Size (Bytes):", "1024", "Index Block Size (Bytes):", "4096"}
        << 33554432;
    QTest::newRow("NTFS, small serial, 2^40 sectors")
        << "ntfs_small_serial_huge_count.bin" << "NTFS"
        << QStringList{"Drive Ext. Serial Number:", "0012ABCD", "Boot Block Checksum:", "0000000F",
                       "Total Sector Count:", "1099511627776 (524288 GB)", "Starting Cluster:", "786432",
                       "Media Descriptor:", "248"}
        << 2147483647;
}

// Only the first reader is offered, on the "NT" family, and the decoding must always give a
// maximum.
void TestBootSectorDecoder::fixtureValues()
{
    QFETCH(QString, file);
    QFETCH(QString, fileSystem);
    QFETCH(QStringList, expected);
    QFETCH(int, maximum);
    const QByteArray sector = fixture(file);
    int calls = 0;
    const BootDecoding d = decodeBootSector({{}, 0, fileSystem}, QStringLiteral("NT"),
                                            reader(Succeeds, sector, &calls), {});
    for (qsizetype i = 0; i + 1 < expected.size(); i += 2)
        QCOMPARE(valueOf(d.rows, expected[i]), expected[i + 1]);
    QVERIFY(d.clusterMaximum.has_value());
    QCOMPARE(*d.clusterMaximum, maximum);
}

// The maximum is sectors / perCluster rounded half to even, clamped to [0, 2147483647].
void TestBootSectorDecoder::clusterMaximum_data()
{
    QTest::addColumn<double>("sectors");
    QTest::addColumn<double>("perCluster");
    QTest::addColumn<int>("maximum");
    // 15/2 = 7.5 rounds to 8 and 13/2 = 6.5 rounds to 6, each to the even neighbour. 10/4 = 2.5
    // goes to 2, 11/4 = 2.75 goes to 3.
    QTest::newRow("tie rounds to even, up") << 15.0 << 2.0 << 8;
    QTest::newRow("tie rounds to even, down") << 13.0 << 2.0 << 6;
    QTest::newRow("below half") << 10.0 << 4.0 << 2;
    QTest::newRow("above half") << 11.0 << 4.0 << 3;
    QTest::newRow("zero sectors: no bound") << 0.0 << 8.0 << 0;
    QTest::newRow("largest that fits") << 2147483646.0 << 1.0 << 2147483646;
    QTest::newRow("2^31 - 1") << 2147483647.0 << 1.0 << 2147483647;
    QTest::newRow("2^31 is bounded") << 2147483648.0 << 1.0 << 2147483647;
    // 2^32 must clamp to 2147483647 rather than wrap to 0 through a 32-bit conversion.
    QTest::newRow("2^32 is bounded, not 0") << 4294967296.0 << 1.0 << 2147483647;
    QTest::newRow("negative count") << -8.0 << 1.0 << 0;
}

void TestBootSectorDecoder::clusterMaximum()
{
    QFETCH(double, sectors);
    QFETCH(double, perCluster);
    QFETCH(int, maximum);
    QCOMPARE(clusterMaximumOf(sectors, perCluster), maximum);
}

// With no readers, an EXT4 volume gives only identity rows. An empty label gives an empty value.
void TestBootSectorDecoder::identityFormats()
{
    const BootDecoding d = decodeBootSector({{}, 0xABCDEFu, QStringLiteral("EXT4")}, QStringLiteral("NT"), {}, {});
    QCOMPARE(d.rows.value(0), (InfoRow{QStringLiteral("Volume Label:"), QString()}));
    // The serial is uppercase hex padded to at least 8 digits; hex8 grows past 8 digits for values
    // above 32 bits.
    QCOMPARE(d.rows.value(1), (InfoRow{QStringLiteral("Serial Number:"), QStringLiteral("00ABCDEF")}));
    QCOMPARE(hex8(0xFFFFFFFFull), QStringLiteral("FFFFFFFF"));
    QCOMPARE(hex8(0x100000000ull), QStringLiteral("100000000"));
}

// serialOffset is where the image's first 512 bytes hold the 32-bit little-endian serial that the
// test reads for itself.
void TestBootSectorDecoder::realVolumes_data()
{
    QTest::addColumn<int>("fs");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("mkfsArgs");
    QTest::addColumn<bool>("mounted");
    QTest::addColumn<QString>("fsName");
    QTest::addColumn<int>("serialOffset"); // where the volume keeps its 32-bit serial
    QTest::addColumn<QStringList>("expected");

    // 4 MiB is 8192 sectors, which fits the "Old Sectors" field, so "Sector Count:" stays 0. "-i"
    // sets the serial, here 0000BEEF.
    QTest::newRow("FAT12") << int(ScratchFs::Fat12) << qint64(4 << 20) << "SMALL12" << QStringList{"-s", "4", "-i", "0000BEEF"}
                           << false << "FAT" << 39 << QStringList{"Sectors/Cluster:", "4", "Old Sectors:", "8192 (4 MB)", "Sector Count:", "0", "Serial Number:", "0000BEEF"};
    QTest::newRow("FAT16") << int(ScratchFs::Fat16) << qint64(32 << 20) << "MID16" << QStringList{"-s", "2", "-i", "C0FFEE16", "-R", "4"}
                           << false << "FAT" << 39 << QStringList{"Sectors/Cluster:", "2", "Reserved Sectors:", "4", "Sector Count:", "65536 (32 MB)", "Root Entry Count Limit:", "512"};
    QTest::newRow("FAT32") << int(ScratchFs::Fat32) << qint64(64 << 20) << "BIG32" << QStringList{"-s", "8", "-i", "3A2B1C0D", "-f", "1"}
                           << false << "FAT32" << 67 << QStringList{"Sectors/Cluster:", "8", "# of FAT Copies:", "1", "Sector Count:", "131072 (64 MB)", "Root Directory Start Cluster:", "2", "OEM Name:", "mkfs.fat"};
    // An 8K cluster is 16 sectors of 512 bytes.
    QTest::newRow("exFAT") << int(ScratchFs::Exfat) << qint64(32 << 20) << "XLAB" << QStringList{"-c", "8K"}
                           << false << "exFAT" << 100 << QStringList{"Sectors/Cluster:", "16", "Cluster Size:", "8192", "OEM Name:", "EXFAT   ", "Sector Count:", "65536 (32 MB)"};
    QTest::newRow("exFAT mounted") << int(ScratchFs::Exfat) << qint64(32 << 20) << "XMNT" << QStringList{"-c", "4K"}
                                   << true << "exFAT" << 100 << QStringList{"Bytes/Sector:", "512", "Cluster Size:", "4096"};
    // A 2048-byte cluster is 4 sectors; the total shows 65535, one sector under the 32 MiB image.
    QTest::newRow("NTFS") << int(ScratchFs::Ntfs) << qint64(32 << 20) << "NLAB" << QStringList{"-c", "2048"}
                          << false << "NTFS" << 72 << QStringList{"Sectors/Cluster:", "4", "Bytes/Sector:", "512", "Total Sector Count:", "65535 (32 MB)", "OEM Name:", "NTFS    ", "File Record Size (Bytes):", "1024"};
    QTest::newRow("NTFS mounted") << int(ScratchFs::Ntfs) << qint64(32 << 20) << "NMNT" << QStringList{"-c", "4096"}
                                  << true << "NTFS" << 72 << QStringList{"Sectors/Cluster:", "8", "Total Sector Count:", "65535 (32 MB)"};
}

// Builds the volume, reads its serial from the raw image, then decodes it the way the program
// does: through a drive letter and a ClusterReader.
void TestBootSectorDecoder::realVolumes()
{
    QFETCH(int, fs);
    QFETCH(qint64, size);
    QFETCH(QString, label);
    QFETCH(QStringList, mkfsArgs);
    QFETCH(bool, mounted);
    QFETCH(QString, fsName);
    QFETCH(int, serialOffset);
    QFETCH(QStringList, expected);
    ScratchOptions o;
    o.fs = ScratchFs(fs);
    o.size = size;
    o.label = label;
    o.mkfsArgs = mkfsArgs;
    o.mount = mounted;
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume vol(o);
    QVERIFY2(vol.ok(), qPrintable(vol.error()));

    QFile image(vol.image());
    QVERIFY(image.open(QIODevice::ReadOnly));
    const QByteArray boot = image.read(512);
    // Read from the image independently of the decoder, so the "Serial Number:" row is checked
    // against what mkfs wrote.
    const quint32 serial = qFromLittleEndian<quint32>(boot.constData() + serialOffset);

    // A mounted volume has a letter in the table; an unmounted one is bound to a free one.
    const QChar letter = DriveLocator::letterFor(mounted ? vol.mountPoint() : vol.device());
    QVERIFY(!letter.isNull());
    if (mounted)
        QVERIFY(DriveLocator::table().byLetter(letter));
    ClusterReader disk;
    disk.setLogicalDrive(letter);
    QCOMPARE(disk.StatusCode(), 9999);
    const DriveDecoding d = decodeSelectedDrive(disk);
    // Unbound straight after decoding, before the assertions below, so a failed comparison does
    // not leave the letter bound.
    DriveLocator::unbind(letter);

    QVERIFY(!d.bootSectorUnreadable);
    // Each file system must produce exactly its family's rows, in order, after the identity.
    QCOMPARE(namesOf(d.rows), kIdentity + (fsName == QLatin1String("NTFS") ? kNtfsNames
                                           : fsName == QLatin1String("exFAT") ? kExfatNames : kFatNames));
    QCOMPARE(valueOf(d.rows, QStringLiteral("Volume Label:")), label);
    QCOMPARE(valueOf(d.rows, QStringLiteral("Filesystem:")), fsName);
    QCOMPARE(valueOf(d.rows, QStringLiteral("Serial Number:")), hex8(serial));
    for (qsizetype i = 0; i + 1 < expected.size(); i += 2)
        QCOMPARE(valueOf(d.rows, expected[i]), expected[i + 1]);

    // The maximum is the last cluster-sized block of the whole volume, on every file
    // system (small FAT volumes too, whose 32-bit sector count is 0).
    QVERIFY(d.clusterMaximum.has_value());
    const qint64 clusterBytes = qint64(disk.ClusterSize());
    // One less than the number of whole clusters in the image. Example: a 32 MiB image with
    // 2048-byte clusters has 16384 clusters, so the maximum is 16383.
    QCOMPARE(qint64(*d.clusterMaximum), size / clusterBytes - 1);
}

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestBootSectorDecoder)
#include "test_boot_sector_decoder.moc"
