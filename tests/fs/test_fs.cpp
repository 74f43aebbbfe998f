// The file-system layer against volumes made by the real mkfs tools (image files, no
// loop device needed): geometry, information rows, label rules and mkfs command lines.
#include "fs/boot_rows.h"
#include "fs/file_system.h"
#include "fs/volume_kind.h"
#include "support/scratch_volume.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

using namespace oblivo;
using namespace oblivo::test;

namespace {

// Looks up a row's value by its exact name; the "<missing>" sentinel makes a failed QCOMPARE show
// the row was absent instead of merely empty.
QString valueOf(const QList<InfoRow> &rows, const QString &name)
{
    for (const InfoRow &r : rows)
        if (r.name == name)
            return r.value;
    return QStringLiteral("<missing>");
}

// Reads the first fs::kHeadBytes bytes of an image; a file that cannot be opened gives an empty
// array and a short one fewer bytes, both caught by the size check in realImages.
QByteArray headOf(const QString &image)
{
    QFile f(image);
    return f.open(QIODevice::ReadOnly) ? f.read(qint64(fs::kHeadBytes)) : QByteArray();
}

// Wraps the array's bytes without copying, so the view is valid only while that array lives; every
// call here passes an array that outlives the parse.
fs::ByteView view(const QByteArray &b) { return fs::ByteView(b.constData(), size_t(b.size())); }

} // namespace

class TestFs : public QObject {
    Q_OBJECT
private slots:
    void realImages_data();
    void realImages();
    void labelsMatch_data();
    void labelsMatch();
    void mkfsCommands_data();
    void mkfsCommands();
    void shortInput();
};

// Each row formats an image with the real mkfs tool and states the kind, cluster size and chosen
// information rows it must yield; expected is a flat list of name, value pairs. Worked numbers: 32
// MiB is 33554432 / 512 = 65536 sectors, and 8 KiB clusters are 8192 / 512 = 16 sectors each; 64
// MiB is 131072 sectors.
void TestFs::realImages_data()
{
    QTest::addColumn<int>("fs");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QStringList>("mkfsArgs");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("clusterBytes");
    QTest::addColumn<QStringList>("expected"); // row name, value, ...

    QTest::newRow("exFAT, 8 KiB clusters")
        << int(ScratchFs::Exfat) << qint64(32 << 20) << QStringList{"-c", "8K"} << int(fs::Kind::Exfat) << qint64(8192)
        << QStringList{"Bytes/Sector:", "512", "Sectors/Cluster:", "16", "Cluster Size:", "8192",
                       "Sector Count:", "65536", "Root Directory Start Cluster:", "<root>"};
    QTest::newRow("exFAT, 4 KiB clusters")
        << int(ScratchFs::Exfat) << qint64(64 << 20) << QStringList{"-c", "4K"} << int(fs::Kind::Exfat) << qint64(4096)
        << QStringList{"Bytes/Sector:", "512", "Sectors/Cluster:", "8", "Sector Count:", "131072"};
    // The row sets 4096-byte clusters, so 4096 / 512 = 8 sectors per cluster; the next row's
    // 512-byte clusters give 1.
    QTest::newRow("NTFS, 1 KiB records")
        << int(ScratchFs::Ntfs) << qint64(32 << 20) << QStringList{"-c", "4096"} << int(fs::Kind::Ntfs) << qint64(4096)
        << QStringList{"Sectors/Cluster:", "8", "File Record Size (Bytes):", "1024", "Index Block Size (Bytes):", "4096"};
    QTest::newRow("NTFS, 512-byte clusters")
        << int(ScratchFs::Ntfs) << qint64(32 << 20) << QStringList{"-c", "512"} << int(fs::Kind::Ntfs) << qint64(512)
        << QStringList{"Sectors/Cluster:", "1", "File Record Size (Bytes):", "1024", "Index Block Size (Bytes):", "4096"};
    // For FAT the cluster size is sectors per cluster times 512: "-s 4" gives 2048 and "-s 1"
    // gives 512.
    QTest::newRow("FAT16") << int(ScratchFs::Fat16) << qint64(32 << 20) << QStringList{"-s", "4"} << int(fs::Kind::Fat)
                           << qint64(2048) << QStringList{"Sectors/Cluster:", "4"};
    QTest::newRow("FAT32") << int(ScratchFs::Fat32) << qint64(64 << 20) << QStringList{"-s", "1"} << int(fs::Kind::Fat)
                           << qint64(512) << QStringList{"Sectors/Cluster:", "1"};
    // The ext4 rows expect no information rows because no row builder is chosen for ext4 below,
    // leaving rows empty.
    QTest::newRow("ext4, 1 KiB blocks") << int(ScratchFs::Ext4) << qint64(32 << 20) << QStringList{"-b", "1024"}
                                        << int(fs::Kind::Ext4) << qint64(1024) << QStringList{};
    QTest::newRow("ext4, 4 KiB blocks") << int(ScratchFs::Ext4) << qint64(32 << 20) << QStringList{"-b", "4096"}
                                        << int(fs::Kind::Ext4) << qint64(4096) << QStringList{};
}

void TestFs::realImages()
{
    QFETCH(int, fs);
    QFETCH(qint64, size);
    QFETCH(QStringList, mkfsArgs);
    QFETCH(int, kind);
    QFETCH(qint64, clusterBytes);
    QFETCH(QStringList, expected);
    ScratchOptions o;
    o.fs = ScratchFs(fs);
    o.size = size;
    o.mkfsArgs = mkfsArgs;
    // Only the image file is read, so the volume is neither attached to a loop device nor mounted.
    o.attach = false;
    o.mount = false;
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume vol(o);
    QVERIFY2(vol.ok(), qPrintable(vol.error()));
    const QByteArray head = headOf(vol.image());
    QCOMPARE(qsizetype(head.size()), qsizetype(fs::kHeadBytes));

    // The signature check and the geometry parser must each reach the same kind on their own.
    QCOMPARE(int(fs::kindFromSignature(view(head))), kind);
    const auto g = fs::parseGeometry(view(head));
    QVERIFY(g);
    QCOMPARE(int(g->kind), kind);
    QCOMPARE(g->clusterBytes, clusterBytes);
    // The file system's own count never reaches past the volume.
    QVERIFY(g->clusters > 0);
    // The product is taken in 64 bits so a large cluster count cannot overflow.
    QVERIFY(qint64(g->clusters) * clusterBytes <= size);

    fs::BootRows rows;
    if (kind == int(fs::Kind::Exfat))
        rows = fs::exfatRows(view(head));
    else if (kind == int(fs::Kind::Ntfs))
        rows = fs::ntfsRows(view(head));
    else if (kind == int(fs::Kind::Fat))
        rows = fs::fatRows(view(head));
    // Walks the flat list two entries at a time; the i + 1 < size test drops a trailing name
    // without a value.
    for (qsizetype i = 0; i + 1 < expected.size(); i += 2) {
        QString want = expected[i + 1];
        // "<root>" stands for a value known only after formatting, read as the little-endian
        // 32-bit field at byte 96 of the head.
        if (want == QLatin1String("<root>"))
            want = QString::number(qFromLittleEndian<quint32>(head.constData() + 96));
        QCOMPARE(valueOf(rows.rows, expected[i]), want);
    }
    if (kind != int(fs::Kind::Ext4)) {
        // The size beside the sector count is the volume's (NTFS keeps its last sector
        // for the boot sector copy).
        QVERIFY(rows.sectorCountRow >= 0);
        // The reported size may fall short of the image by at most one 512-byte sector: for a 32
        // MiB image, anything from 33553920 to 33554432.
        QVERIFY(rows.volumeBytes <= size && rows.volumeBytes >= size - 512);
    }
    // exFAT rows are checked against the raw head at byte 100 and against the parsed geometry, so
    // the two parsers cannot drift apart.
    if (kind == int(fs::Kind::Exfat)) {
        // Real fields, not zeros.
        for (const char *name : {"FAT Offset:", "FAT Length:", "Cluster Heap Offset:", "Cluster Count:"})
            QVERIFY2(valueOf(rows.rows, QLatin1String(name)).toLongLong() > 0, name);
        QCOMPARE(valueOf(rows.rows, QStringLiteral("Volume Serial Number:")),
                 fs::hex8(qFromLittleEndian<quint32>(head.constData() + 100)));
        QCOMPARE(valueOf(rows.rows, QStringLiteral("Cluster Count:")), QString::number(g->clusters));
    }
}

// Matching follows each type's rules: case folding that turns ß into SS, FAT's stored form
// upper-cased and space-padded, but no prefix match, no empty match and no dropping of accents.
void TestFs::labelsMatch_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("match");
    QTest::newRow("exFAT: ß upper-cased to SS") << "exfat" << "STRASSE" << QStringLiteral("straße") << true;
    QTest::newRow("NTFS: ß upper-cased to SS") << "ntfs" << "STRASSE" << QStringLiteral("Straße") << true;
    QTest::newRow("NTFS: as stored") << "ntfs" << QStringLiteral("straße") << QStringLiteral("straße") << true;
    QTest::newRow("ext4: letter case") << "ext4" << "DATA" << "data" << true;
    QTest::newRow("FAT: stored upper-cased, padded") << "vfat" << "stick" << "STICK      " << true;
    QTest::newRow("different label") << "ntfs" << "STRASE" << QStringLiteral("straße") << false;
    QTest::newRow("prefix only") << "exfat" << "STICK" << "STICK2" << false;
    QTest::newRow("empty against a label") << "vfat" << "" << "STICK" << false;
    QTest::newRow("accents are not dropped") << "ntfs" << "CAFE" << QStringLiteral("café") << false;
}

void TestFs::labelsMatch()
{
    QFETCH(QString, type);
    QFETCH(QString, entered);
    QFETCH(QString, current);
    QFETCH(bool, match);
    QCOMPARE(fs::labelsMatch(type, entered, current), match);
}

// Each row fixes the tool and exact arguments for the target "/dev/x"; for FAT the width follows
// the size, 8 MiB giving -F 12 and 64 MiB -F 16, while Fat32 always gives -F 32.
void TestFs::mkfsCommands_data()
{
    QTest::addColumn<int>("fs");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("NTFS") << int(fs::FileSystem::Ntfs) << (qint64(1) << 30) << "DATA" << "mkntfs"
                          << QStringList{"-Q", "-F", "--label=DATA", "/dev/x"};
    // A label that looks like an option stays joined to its flag ("--label=-f", "-n-C"), so the
    // tool cannot read it as an option of its own.
    QTest::newRow("NTFS, label like an option") << int(fs::FileSystem::Ntfs) << (qint64(1) << 30) << "-f" << "mkntfs"
                                                << QStringList{"-Q", "-F", "--label=-f", "/dev/x"};
    QTest::newRow("FAT, small") << int(fs::FileSystem::Fat) << qint64(8 << 20) << "A" << "mkfs.fat"
                                << QStringList{"-I", "-F", "12", "-nA", "/dev/x"};
    // An empty label adds no -n argument at all.
    QTest::newRow("FAT") << int(fs::FileSystem::Fat) << qint64(64 << 20) << "" << "mkfs.fat"
                         << QStringList{"-I", "-F", "16", "/dev/x"};
    QTest::newRow("FAT32, label like an option") << int(fs::FileSystem::Fat32) << qint64(64 << 20) << "-C" << "mkfs.fat"
                                                 << QStringList{"-I", "-F", "32", "-n-C", "/dev/x"};
    QTest::newRow("exFAT") << int(fs::FileSystem::Exfat) << qint64(64 << 20) << "A B" << "mkfs.exfat"
                           << QStringList{"--volume-label=A B", "/dev/x"};
}

void TestFs::mkfsCommands()
{
    QFETCH(int, fs);
    QFETCH(qint64, size);
    QFETCH(QString, label);
    QFETCH(QString, tool);
    QFETCH(QStringList, args);
    // Only builds the command; nothing is run, so no device is needed.
    const fs::MkfsCommand c = fs::mkfsCommand(fs::FileSystem(fs), size, label, QStringLiteral("/dev/x"));
    QCOMPARE(c.tool, tool);
    QCOMPARE(c.args, args);
}

void TestFs::shortInput()
{
    // Every parser reads only what it is given: a signature in a short buffer is no volume.
    const QByteArray ntfs = QByteArray("\xEB\x52\x90NTFS    ", 11);
    const QByteArray exfat = QByteArray("\xEB\x76\x90" "EXFAT   ", 11);
    // Both 11-byte buffers and the empty one must fail geometry, give a zero volume size from
    // ntfsRows and exactly one row from exfatRows.
    for (const QByteArray &b : {ntfs, exfat, QByteArray()}) {
        QVERIFY(!fs::parseGeometry(view(b)));
        QVERIFY(fs::ntfsRows(view(b)).volumeBytes == 0);
        QCOMPARE(fs::exfatRows(view(b)).rows.size(), 1);
    }
}

QTEST_GUILESS_MAIN(TestFs)
#include "test_fs.moc"
