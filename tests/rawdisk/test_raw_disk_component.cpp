/*
 * Tests ClusterReader, a component that selects a drive by letter, takes a cluster number and
 * count, reads them into a buffer, and reports each step through a status code and text.
 * initTestCase builds a FAT16 volume with 2 KiB clusters and a blank volume and binds each to a
 * free letter; cleanupTestCase unbinds them. If scratch volumes cannot be made, the reason is kept
 * and each test that needs a volume skips with it. The tests follow the component's order:
 * setLogicalDrive, then setClusterNumber and setClusterCount, then ReadDrive.
 */
#include "rawdisk/drive_locator.h"
#include "rawdisk/raw_disk_access_component.h"
#include "support/scratch_volume.h"

#include <QFile>
#include <QTest>
#include <memory>

using namespace oblivo;
using namespace oblivo::test;

namespace {

// A letter that names no volume: neither in the table nor bound.
QChar unusedLetter()
{
    // Searches from Y down to D for the first letter that GetDriveTypeOf reports as 1, and returns
    // a null QChar if there is none.
    for (char c = 'Y'; c >= 'D'; --c)
        if (rawdisk::GetDriveTypeOf(c) == 1)
            return QLatin1Char(c);
    return {};
}

} // namespace

class TestRawDiskComponent : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void statusCodes_data();
    void statusCodes();
    void newComponent();
    void selection();
    void badDriveKeepsCaches();
    void bufferSizingZeroes();
    void numberBound();
    void zeroGeometry();
    void oversizedCount();

private:
    bool needVolume();
    std::unique_ptr<ScratchVolume> m_fat;   // FAT16, 2 KiB clusters, not mounted
    std::unique_ptr<ScratchVolume> m_blank; // no file system at all
    // These letters come from bindUnlettered and stay null until bound, which cleanupTestCase
    // checks before unbinding.
    QChar m_fatLetter, m_blankLetter;
    // Empty when scratch volumes can be made; otherwise it holds the reason given to QSKIP.
    QString m_skip;
};

void TestRawDiskComponent::initTestCase()
{
    DriveLocator::install();
    ScratchOptions o;
    o.fs = ScratchFs::Fat16;
    o.size = 16 << 20;
    o.mkfsArgs = QStringList{QStringLiteral("-s"), QStringLiteral("4")};
    o.mount = false;
    // If no scratch volume can be made, setup stops with no volume, so needVolume stays false.
    m_skip = ScratchVolume::unavailableReason(o);
    if (!m_skip.isEmpty())
        return;
    m_fat = std::make_unique<ScratchVolume>(o);
    QVERIFY2(m_fat->ok(), qPrintable(m_fat->error()));
    o.fs = ScratchFs::None;
    o.size = 4 << 20;
    // The same options with no file system and 4 MiB make the blank volume.
    m_blank = std::make_unique<ScratchVolume>(o);
    QVERIFY2(m_blank->ok(), qPrintable(m_blank->error()));
    m_fatLetter = DriveLocator::bindUnlettered(m_fat->device());
    m_blankLetter = DriveLocator::bindUnlettered(m_blank->device());
    QVERIFY(!m_fatLetter.isNull() && !m_blankLetter.isNull());
}

void TestRawDiskComponent::cleanupTestCase()
{
    if (!m_fatLetter.isNull())
        DriveLocator::unbind(m_fatLetter);
    if (!m_blankLetter.isNull())
        DriveLocator::unbind(m_blankLetter);
}

bool TestRawDiskComponent::needVolume()
{
    // True only when setup got as far as a usable FAT volume.
    return m_skip.isEmpty() && m_fat && m_fat->ok();
}

void TestRawDiskComponent::statusCodes_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Steps: s = select the FAT drive, u = select an unknown letter, nN = write number N,
    // cN = write count N, t = write number TotalClusters + 1, r = ReadDrive.
    QTest::newRow("0 on construction") << "" << 0 << "Ready.";
    QTest::newRow("1 number before a drive") << "n0" << 1 << "Drive not selected first.";
    QTest::newRow("1 count before a drive") << "c1" << 1 << "Drive not selected first.";
    QTest::newRow("2 unknown letter") << "u" << 2 << "Bad drive ID or drive not responding.";
    // t needs s first, because it reads TotalClusters from the selected drive.
    QTest::newRow("10 number too high") << "s t" << 10 << "Cluster number too high.";
    QTest::newRow("30 no count") << "s n0 r" << 30 << "No cluster or sector count provided.";
    // A negative number fails only at the read, with 5000.
    QTest::newRow("5000 negative number") << "s n-1 c1 r" << 5000 << "Read failed.";
    // Selecting an unknown letter after setting the number and count makes the read fail with
    // 5000.
    QTest::newRow("5000 drive dropped after addressing") << "s n0 c1 u r" << 5000 << "Read failed.";
    QTest::newRow("9999 read") << "s n0 c1 r" << 9999 << "Success!";
    // Selecting a drive on its own ends in success.
    QTest::newRow("9999 select") << "s" << 9999 << "Success!";
}

void TestRawDiskComponent::statusCodes()
{
    QFETCH(QString, steps);
    QFETCH(int, code);
    QFETCH(QString, text);
    // Only rows that select the FAT drive need a volume; the other rows run anywhere.
    if ((steps.contains(QLatin1Char('s'))) && !needVolume())
        QSKIP(qPrintable(m_skip));
    ClusterReader disk;
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        switch (step[0].toLatin1()) {
        case 's': disk.setLogicalDrive(m_fatLetter); break;
        case 'u': disk.setLogicalDrive(unusedLetter()); break;
        case 'n': disk.setClusterNumber(step.mid(1).toLongLong()); break;
        case 'c': disk.setClusterCount(step.mid(1).toLongLong()); break;
        case 't': disk.setClusterNumber(disk.TotalClusters() + 1); break;
        case 'r': disk.ReadDrive(); break;
        }
    }
    QCOMPARE(disk.StatusCode(), code);
    QCOMPARE(disk.StatusText(), text);
    // statusTextFor maps a code to the same text the component reports.
    QCOMPARE(ClusterReader::statusTextFor(code), text);
}

void TestRawDiskComponent::newComponent()
{
    QObject owner;
    auto *disk = new ClusterReader(&owner);
    QCOMPARE(disk->parent(), &owner);
    // A new reader has no letter, drive number 0 and an empty buffer stream.
    QVERIFY(disk->LogicalDrive().isNull());
    QCOMPARE(disk->DriveNumber(), quint8(0));
    QCOMPARE(disk->DiskBufferStream()->size(), qint64(0));
    QCOMPARE(ClusterReader::statusTextFor(9997), QStringLiteral("Reading..."));
    // With no drive selected, the number is not stored.
    disk->setClusterNumber(5);
    QCOMPARE(disk->ClusterNumber(), qint64(0));
}

void TestRawDiskComponent::selection()
{
    if (!needVolume())
        QSKIP(qPrintable(m_skip));
    ClusterReader disk;
    // A lower-case letter is accepted and stored in upper case; the drive number is the letter's
    // code minus 64, so 'A' is 1.
    disk.setLogicalDrive(m_fatLetter.toLower());
    QCOMPARE(disk.StatusCode(), 9999);
    QCOMPARE(disk.LogicalDrive(), m_fatLetter);
    QCOMPARE(int(disk.DriveNumber()), m_fatLetter.unicode() - 64);
    QCOMPARE(disk.FileSystem(), QStringLiteral("FAT"));
    QCOMPARE(disk.SectorSize(), 512);
    QCOMPARE(disk.SectorsPerCluster(), 4);
    QCOMPARE(disk.ClusterSize(), 2048);
    // Total space is total clusters times the 2048-byte cluster.
    QCOMPARE(disk.TotalDiskSpace(), disk.TotalClusters() * 2048);
}

void TestRawDiskComponent::badDriveKeepsCaches()
{
    if (!needVolume())
        QSKIP(qPrintable(m_skip));
    ClusterReader disk;
    disk.setLogicalDrive(m_fatLetter);
    const qint64 total = disk.TotalClusters();
    QVERIFY(total > 0);
    // A failed selection clears the letter and number but keeps the previous drive's geometry and
    // file system name.
    disk.setLogicalDrive(unusedLetter());
    QCOMPARE(disk.StatusCode(), 2);
    QVERIFY(disk.LogicalDrive().isNull());
    QCOMPARE(disk.DriveNumber(), quint8(0));
    QCOMPARE(disk.TotalClusters(), total);
    QCOMPARE(disk.FileSystem(), QStringLiteral("FAT"));
}

void TestRawDiskComponent::bufferSizingZeroes()
{
    if (!needVolume())
        QSKIP(qPrintable(m_skip));
    QFile image(m_fat->image());
    QVERIFY(image.open(QIODevice::ReadOnly));
    const QByteArray firstCluster = image.read(2048);

    ClusterReader disk;
    disk.setLogicalDrive(m_fatLetter);
    disk.setClusterCount(1);
    // Setting a count allocates count × cluster size bytes of zeros, here 2048.
    QCOMPARE(disk.DiskBuffer(), QByteArray(2048, '\0'));
    disk.setClusterNumber(0);
    disk.ReadDrive();
    QCOMPARE(disk.StatusCode(), 9999);
    QCOMPARE(disk.DiskBuffer(), firstCluster);
    // After a read, the stream is rewound to the start of the new data.
    QCOMPARE(disk.DiskBufferStream()->pos(), qint64(0));
    QCOMPARE(disk.DiskBufferStream()->readAll(), firstCluster);
    // The same number again discards what was read.
    disk.setClusterNumber(0);
    QCOMPARE(disk.DiskBuffer(), QByteArray(2048, '\0'));
    // Three clusters give a 6144-byte buffer whose first cluster matches cluster 0.
    disk.setClusterCount(3);
    disk.ReadDrive();
    QCOMPARE(disk.StatusCode(), 9999);
    QCOMPARE(disk.DiskBuffer().size(), 3 * 2048);
    QCOMPARE(disk.DiskBuffer().left(2048), firstCluster);
}

void TestRawDiskComponent::numberBound()
{
    if (!needVolume())
        QSKIP(qPrintable(m_skip));
    ClusterReader disk;
    disk.setLogicalDrive(m_fatLetter);
    disk.setClusterCount(1);
    // Clusters are numbered from 0: the last one is taken, the count itself (the
    // sector after the volume) is not.
    disk.setClusterNumber(disk.TotalClusters() - 1);
    QCOMPARE(disk.StatusCode(), 9999);
    QCOMPARE(disk.ClusterNumber(), disk.TotalClusters() - 1);
    // A refused number leaves the last accepted one in place.
    disk.setClusterNumber(disk.TotalClusters());
    QCOMPARE(disk.StatusCode(), 10);
    QCOMPARE(disk.ClusterNumber(), disk.TotalClusters() - 1);
    disk.setClusterNumber(disk.TotalClusters() + 1);
    QCOMPARE(disk.StatusCode(), 10);
}

void TestRawDiskComponent::zeroGeometry()
{
    if (!needVolume())
        QSKIP(qPrintable(m_skip));
    ClusterReader disk;
    // A device with no file system is selected successfully but has cluster size 0, so the count
    // allocates nothing and the read fails with 5000.
    disk.setLogicalDrive(m_blankLetter);
    QCOMPARE(disk.StatusCode(), 9999);
    QCOMPARE(disk.ClusterSize(), 0);
    QVERIFY(disk.FileSystem().isEmpty());
    disk.setClusterNumber(0);
    QCOMPARE(disk.StatusCode(), 9999);
    disk.setClusterCount(1);
    QCOMPARE(disk.StatusCode(), 9999);
    QVERIFY(disk.DiskBuffer().isEmpty());
    disk.ReadDrive();
    QCOMPARE(disk.StatusCode(), 5000);
}

void TestRawDiskComponent::oversizedCount()
{
    if (!needVolume())
        QSKIP(qPrintable(m_skip));
    ClusterReader disk;
    disk.setLogicalDrive(m_fatLetter);
    // Beyond what a buffer may hold: nothing is allocated and the read is refused.
    disk.setClusterCount(ClusterReader::kMaxBufferBytes / 2048 + 1);
    QCOMPARE(disk.StatusCode(), 9999);
    QVERIFY(disk.DiskBuffer().isEmpty());
    disk.ReadDrive();
    QCOMPARE(disk.StatusCode(), 5000);
    // The qint64 maximum, whose byte size would overflow, is refused the same way.
    disk.setClusterCount(std::numeric_limits<qint64>::max());
    QVERIFY(disk.DiskBuffer().isEmpty());
    disk.ReadDrive();
    QCOMPARE(disk.StatusCode(), 5000);
}

QTEST_GUILESS_MAIN(TestRawDiskComponent)
#include "test_raw_disk_component.moc"
