// The old-metadata walk of the formatter against crafted volumes: boot sectors planted
// on another file system, chains that loop, counts and cluster numbers at the edges of
// their fields. Each must end quickly, read little, stay within bounded memory and give
// extents inside the volume.
#include "formatter/old_metadata.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <functional>
#include <sys/resource.h>

using namespace oblivo::formatter;

namespace {

constexpr qint64 kMiB = qint64(1) << 20;

// A volume of size bytes whose first image.size() bytes are given; the rest reads as
// zeros, or through tail when set (a byte offset to the value there).
struct CraftedVolume {
    QByteArray image;
    qint64 size = 0;
    std::function<uint8_t(qint64)> tail;
    qint64 bytesRead = 0;

    bool read(qint64 offset, void *buffer, qint64 length)
    {
        if (offset < 0 || length < 0 || offset > size - length)
            return false;
        bytesRead += length;
        auto *out = static_cast<uint8_t *>(buffer);
        for (qint64 i = 0; i < length; ++i) {
            const qint64 at = offset + i;
            out[i] = at < image.size() ? uint8_t(image[at]) : tail ? tail(at) : 0;
        }
        return true;
    }
};

void put16(QByteArray &b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void put32(QByteArray &b, qint64 at, quint32 v) { qToLittleEndian(v, b.data() + at); }
void put64(QByteArray &b, int at, quint64 v) { qToLittleEndian(v, b.data() + at); }

// exFAT: 512-byte sectors and clusters, FAT at sector 128, heap at sector 2048.
QByteArray exfatImage(quint32 clusterCount, quint32 rootCluster)
{
    QByteArray b(2048 * 512, '\0');
    b.replace(0, 3, "\xEB\x76\x90");
    b.replace(3, 8, "EXFAT   ");
    put64(b, 72, 0);
    put32(b, 80, 128);
    put32(b, 84, 4096);
    put32(b, 88, 2048);
    put32(b, 92, clusterCount);
    put32(b, 96, rootCluster);
    b[108] = 9;
    b[109] = 0;
    b[110] = 1;
    b[510] = char(0x55);
    b[511] = char(0xAA);
    return b;
}
constexpr qint64 kExfatFat = 128 * 512, kExfatHeap = 2048 * 512;

// FAT32: 512-byte sectors and clusters, 32 reserved sectors, one FAT of fatSectors.
QByteArray fat32Image(quint32 totalSectors, quint32 fatSectors, quint32 rootCluster)
{
    QByteArray b(64 * 1024, '\0');
    b.replace(0, 3, "\xEB\x58\x90");
    b.replace(3, 8, "MSWIN4.1");
    put16(b, 11, 512);
    b[13] = 1;
    put16(b, 14, 32);
    b[16] = 1;
    put32(b, 32, totalSectors);
    put32(b, 36, fatSectors);
    put32(b, 44, rootCluster);
    b.replace(82, 5, "FAT32");
    b[510] = char(0x55);
    b[511] = char(0xAA);
    return b;
}
constexpr qint64 kFat32Fat = 32 * 512;

// NTFS: 512-byte sectors, the given cluster code, MFT and mirror clusters, 1 KiB records.
QByteArray ntfsImage(quint8 clusterCode, quint64 mft, quint64 mirror, qint8 recordCode = -10)
{
    QByteArray b(64 * 1024, '\0');
    b.replace(0, 3, "\xEB\x52\x90");
    b.replace(3, 8, "NTFS    ");
    put16(b, 11, 512);
    b[13] = char(clusterCode);
    put64(b, 40, 1 << 20);
    put64(b, 48, mft);
    put64(b, 56, mirror);
    b[64] = char(recordCode);
    b[510] = char(0x55);
    b[511] = char(0xAA);
    return b;
}

// An MFT record at offset whose $DATA attribute holds one run of count clusters at lcn.
void putMftRecord(QByteArray &b, int offset, quint64 lcn, quint8 count)
{
    QByteArray r(1024, '\0');
    r.replace(0, 4, "FILE");
    put16(r, 4, 48);  // update sequence at 48
    put16(r, 6, 3);   // its value and two sector ends
    put16(r, 20, 56); // first attribute
    put16(r, 48, 0x0101);
    put16(r, 510, 0x0101);
    put16(r, 1022, 0x0101);
    const int a = 56;
    put32(r, a, 0x80);
    put32(r, a + 4, 80);
    r[a + 8] = 1; // non-resident
    put16(r, a + 32, 64);
    r[a + 64] = char(0x81); // one length byte, eight offset bytes
    r[a + 65] = char(count);
    put64(r, a + 66, lcn);
    put32(r, a + 80, 0xFFFFFFFFu);
    b.replace(offset, r.size(), r);
}

long maxRssKiB()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct Case {
    CraftedVolume volume;
    QString probedType;
    QString fileSystem;  // what must be parsed ("" for nothing)
    qint64 mustCover = -1; // a byte that must be cleared, -1 for none
};

} // namespace

Q_DECLARE_METATYPE(Case)

class TestOldMetadata : public QObject {
    Q_OBJECT
private slots:
    void craftedVolumes_data();
    void craftedVolumes();
    void realVolumes_data();
    void realVolumes();
};

void TestOldMetadata::craftedVolumes_data()
{
    QTest::addColumn<Case>("c");
    const qint64 gib = qint64(1) << 30;
    auto add = [](const char *name, Case c) { QTest::newRow(name) << c; };

    {
        Case c{{exfatImage(0xFFFFFFF0u, 5), gib, {}}, "exfat", "exFAT", -1};
        put32(c.volume.image, kExfatFat + 5 * 4, 5);
        add("exFAT: 0xFFFFFFF0 clusters, the root chain points to itself", c);
    }
    {
        Case c{{exfatImage(0xFFFFFFF0u, 5), gib, {}}, "exfat", "exFAT", -1};
        put32(c.volume.image, kExfatFat + 5 * 4, 6);
        put32(c.volume.image, kExfatFat + 6 * 4, 7);
        put32(c.volume.image, kExfatFat + 7 * 4, 5);
        add("exFAT: a loop of three clusters", c);
    }
    {
        // Every FAT entry points to the next cluster, on a volume of 64 GiB.
        Case c{{exfatImage(0xFFFFFFF0u, 2), 64 * gib, {}}, "exfat", "exFAT", -1};
        c.volume.image.truncate(kExfatFat);
        c.volume.tail = [](qint64 at) {
            const quint32 next = quint32((at - kExfatFat) / 4 + 1);
            return uint8_t(next >> (8 * ((at - kExfatFat) % 4)));
        };
        add("exFAT: a chain through the whole FAT of a huge volume", c);
    }
    {
        // Every other cluster: no two of the chain's clusters neighbour each other.
        Case c{{exfatImage(0xFFFFFFF0u, 2), 64 * gib, {}}, "exfat", "exFAT", -1};
        c.volume.image.truncate(kExfatFat);
        c.volume.tail = [](qint64 at) {
            const quint32 next = quint32((at - kExfatFat) / 4 + 2);
            return uint8_t(next >> (8 * ((at - kExfatFat) % 4)));
        };
        add("exFAT: a chain through every other cluster of a huge volume", c);
    }
    {
        Case c{{exfatImage(1000, 2), 4 * kMiB, {}}, "exfat", "exFAT", -1};
        put32(c.volume.image, 88, 0xFFFFFFFFu);
        add("exFAT: cluster heap beyond the volume", c);
    }
    {
        Case c{{exfatImage(0xFFFFFFF0u, 5), gib, {}}, "ext4", "", -1};
        put32(c.volume.image, kExfatFat + 5 * 4, 5);
        add("exFAT sector planted on ext4", c);
    }
    {
        Case c{{fat32Image(0xFFFFFFFFu, 0x10000, 2), 2 * gib, {}}, "vfat", "FAT", -1};
        put32(c.volume.image, kFat32Fat + 2 * 4, 2);
        add("FAT32: the root chain points to itself", c);
    }
    {
        Case c{{fat32Image(0xFFFFFFFFu, 0x200000, 2), 2 * gib, {}}, "vfat", "FAT", -1};
        c.volume.image.truncate(kFat32Fat);
        c.volume.tail = [](qint64 at) {
            const quint32 next = quint32((at - kFat32Fat) / 4 + 1);
            return uint8_t(next >> (8 * ((at - kFat32Fat) % 4)));
        };
        add("FAT32: a chain through the whole FAT", c);
    }
    {
        Case c{{fat32Image(0xFFFFFFFFu, 0xFFFFFFFFu, 0x0FFFFFF0u), 2 * gib, {}}, "vfat", "FAT", -1};
        add("FAT32: a FAT larger than the volume", c);
    }
    {
        Case c{{fat32Image(1 << 20, 0x1000, 2), gib, {}}, "ntfs", "", -1};
        add("FAT32 sector planted on NTFS", c);
    }
    for (const quint8 code : {quint8(0x81), quint8(0xA0), quint8(0xE0), quint8(0xE7)}) {
        Case c{{ntfsImage(code, 4, 8), gib, {}}, "ntfs", "NTFS", -1};
        add(qPrintable(QStringLiteral("NTFS: cluster code %1").arg(code, 2, 16)), c);
    }
    {
        Case c{{ntfsImage(1, 0x7FFFFFFFFFFFFFF0ull, 8), gib, {}}, "ntfs", "NTFS", -1};
        add("NTFS: MFT cluster near 2^63", c);
    }
    {
        Case c{{ntfsImage(8, 4, 0x7FFFFFFFFFFFFFF0ull), gib, {}}, "ntfs", "NTFS", -1};
        add("NTFS: mirror cluster near 2^63", c);
    }
    {
        Case c{{ntfsImage(8, 4, 8), gib, {}}, "ntfs", "NTFS", -1};
        putMftRecord(c.volume.image, 4 * 4096, 0x7FFFFFFFFFFFFFF0ull, 200);
        add("NTFS: data run at a cluster near 2^63", c);
    }
    {
        Case c{{ntfsImage(8, 4, 8), gib, {}}, "ntfs", "NTFS", 100000 * 4096 + 19 * 4096};
        putMftRecord(c.volume.image, 4 * 4096, 100000, 20);
        add("NTFS: a sound data run is cleared", c);
    }
    {
        Case c{{ntfsImage(8, 4, 8, qint8(-128)), gib, {}}, "ntfs", "NTFS", -1};
        add("NTFS: record size code 80h", c);
    }
    {
        Case c{{ntfsImage(8, 4, 8), gib, {}}, "", "", -1};
        add("NTFS sector, the prober found nothing", c);
    }
}

void TestOldMetadata::craftedVolumes()
{
    QFETCH(Case, c);
    const long rssBefore = maxRssKiB();
    QElapsedTimer timer;
    timer.start();
    const VolumeReader read = [&c](int64_t offset, void *buffer, int64_t length) {
        return c.volume.read(offset, buffer, length);
    };
    const MetadataMap map = oldMetadataExtents(read, c.volume.size, c.probedType);
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
    QVERIFY2(c.volume.bytesRead <= 8 * kMiB, qPrintable(QStringLiteral("%1 bytes read").arg(c.volume.bytesRead)));
    QVERIFY2(maxRssKiB() - rssBefore < 64 * 1024, "memory grew by more than 64 MiB");
    QCOMPARE(map.fileSystem, c.fileSystem);

    qint64 end = 0;
    for (const Extent &e : map.extents) {
        QVERIFY(e.offset >= end && e.length > 0);
        QVERIFY(e.offset <= c.volume.size - e.length);
        end = e.offset + e.length;
    }
    // The head and the tail of the volume are always cleared.
    QVERIFY(!map.extents.isEmpty());
    QCOMPARE(map.extents.first().offset, qint64(0));
    QCOMPARE(map.extents.last().offset + map.extents.last().length, c.volume.size);
    if (c.fileSystem.isEmpty())
        QCOMPARE(map.extents.size(), map.extents.first().length == c.volume.size ? 1 : 2);
    if (c.mustCover >= 0) {
        bool covered = false;
        for (const Extent &e : map.extents)
            covered = covered || (c.mustCover >= e.offset && c.mustCover < e.offset + e.length);
        QVERIFY2(covered, qPrintable(QStringLiteral("byte %1 is not cleared").arg(c.mustCover)));
    }
}

void TestOldMetadata::realVolumes_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("probed");
    QTest::addColumn<QString>("fileSystem");
    QTest::newRow("NTFS") << "mkntfs" << QStringList{"-F", "-Q", "-c", "4096"} << "ntfs" << "NTFS";
    QTest::newRow("exFAT") << "mkfs.exfat" << QStringList{} << "exfat" << "exFAT";
    QTest::newRow("FAT32") << "mkfs.fat" << QStringList{"-F", "32"} << "vfat" << "FAT";
}

void TestOldMetadata::realVolumes()
{
    // A volume made by the real tool is probed as its file system and parsed; its
    // metadata (on NTFS the master file table, far beyond the cleared head) is cleared.
    QFETCH(QString, tool);
    QFETCH(QStringList, args);
    QFETCH(QString, probed);
    QFETCH(QString, fileSystem);
    const QString path = QStandardPaths::findExecutable(tool, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (path.isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath(QStringLiteral("volume.img"));
    const qint64 size = qint64(2) << 30;
    {
        QFile f(image);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(size));
    }
    QProcess mkfs;
    mkfs.setProcessChannelMode(QProcess::MergedChannels);
    mkfs.start(path, args << image);
    QVERIFY(mkfs.waitForFinished(120000));
    QVERIFY2(mkfs.exitCode() == 0, mkfs.readAll().constData());
    QCOMPARE(probeFileSystemType(image), probed);

    QFile f(image);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const VolumeReader read = [&f](int64_t offset, void *buffer, int64_t length) {
        return f.seek(offset) && f.read(static_cast<char *>(buffer), length) == length;
    };
    const MetadataMap map = oldMetadataExtents(read, size, probed);
    QCOMPARE(map.fileSystem, fileSystem);
    // A planted signature is not believed: the same volume probed as something else.
    QCOMPARE(oldMetadataExtents(read, size, QStringLiteral("ext4")).fileSystem, QString());
    if (fileSystem == QLatin1String("NTFS")) {
        // The mirror of the master file table sits in the middle of the volume.
        QVERIFY(f.seek(56));
        const qint64 mirror = qFromLittleEndian<qint64>(f.read(8).constData()) * 4096;
        QVERIFY(mirror > headClearLength(size));
        bool covered = false;
        for (const Extent &e : map.extents)
            covered = covered || (mirror >= e.offset && mirror + 4 * 1024 <= e.offset + e.length);
        QVERIFY(covered);
    }
}

QTEST_GUILESS_MAIN(TestOldMetadata)
#include "test_old_metadata.moc"
