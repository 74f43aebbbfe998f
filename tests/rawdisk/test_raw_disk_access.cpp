/*
 * Tests the raw disk layer in two parts. Pure helpers derive a Windows-style version, a file
 * system name, a serial number and a geometry from plain values or boot-sector fixtures.
 * Drive-letter calls then run against scratch volumes. Volume tests call DriveLocator::install and
 * refresh, take a letter from the locator's table by mount point or from a ScopedDriveBinding, and
 * turn it into a drive number with driveNumberOf. Each read is compared with the same byte range
 * taken from the volume's image or device through imageBytes, and refused reads check the bounds
 * on cluster number, count and buffer size.
 */
#include "rawdisk/drive_locator.h"
#include "rawdisk/raw_disk_access.h"
#include "support/fixture_file.h"
#include "support/scratch_volume.h"

#include <QFile>
#include <QTest>
#include <QtEndian>
#include <memory>

using namespace oblivo;
using namespace oblivo::rawdisk;
using namespace oblivo::test;

namespace {

QByteArray fixture(const QString &name)
{
    return fixtureFile(QStringLiteral("bootsectors/") + name);
}

QByteArray imageBytes(const QString &image, qint64 offset, qint64 size)
{
    QFile f(image);
    // An unopenable file or a failed seek yields an empty array, which then fails the caller's
    // comparison instead of aborting the test.
    if (!f.open(QIODevice::ReadOnly) || !f.seek(offset))
        return {};
    return f.read(size);
}

// 'A' (65) maps to 1 and 'C' to 3; '@' would map to 0.
uint8_t driveNumberOf(QChar letter) { return uint8_t(letter.unicode() - 64); }

} // namespace

class TestRawDiskAccess : public QObject {
    Q_OBJECT
private slots:
    void winVersion_data();
    void winVersion();
    void fileSystemName_data();
    void fileSystemName();
    void serialFromUuid_data();
    void serialFromUuid();
    void geometryFromFixtures_data();
    void geometryFromFixtures();
    void unknownLetter();
    void volumes_data();
    void volumes();
    void ext4ReachesItsLastBlock_data();
    void ext4ReachesItsLastBlock();
    void readsBypassTheCache();
};

void TestRawDiskAccess::winVersion_data()
{
    QTest::addColumn<uint>("platform");
    QTest::addColumn<uint>("minor");
    QTest::addColumn<uint>("build");
    QTest::addColumn<QString>("csd");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("servicePack");
    QTest::addColumn<int>("buildNumber");
    QTest::addColumn<bool>("fat32Service");
    // For known 9x builds the expected build number is the low 16 bits: 0x040003B6 gives 0x03B6 =
    // 950.
    QTest::newRow("95 original") << 1u << 0u << 0x040003B6u << " " << "Windows 95 Original" << "9x" << "" << 950 << false;
    QTest::newRow("95 B") << 1u << 0u << 0x04000457u << " B" << "Windows 95 with Service Pack 1" << "9x" << "Service Pack 1" << 1111 << false;
    // The service-pack text is searched for letters: C outranks B, and a lower-case c counts too,
    // giving OSR2 with no service-pack string.
    QTest::newRow("95 C wins over B") << 1u << 0u << 0x04000457u << " BC" << "Windows 95 OSR2" << "9x" << "" << 1111 << true;
    QTest::newRow("95 c, lower case") << 1u << 0u << 1212u << "c" << "Windows 95 OSR2" << "9x" << "" << 1212 << true;
    QTest::newRow("98") << 1u << 10u << 0x040A07CEu << " " << "Windows 98" << "9x" << "" << 1998 << true;
    QTest::newRow("98 SE") << 1u << 10u << 0x040A08AEu << " A " << "Windows 98 Second Edition" << "9x" << "" << 2222 << true;
    QTest::newRow("ME") << 1u << 90u << 0x045A0BB8u << "" << "Windows ME" << "9x" << "" << 3000 << true;
    // An unrecognised 9x minor version gets no name and keeps the full build value, as NT does.
    QTest::newRow("unknown 9x minor") << 1u << 50u << 0x12345u << "" << "" << "9x" << "" << 0x12345 << false;
    // NT rows expect an empty service-pack field even when the text names a service pack.
    QTest::newRow("NT keeps the full build") << 2u << 1u << 0x12345u << "Service Pack 3" << "" << "NT" << "" << 0x12345 << false;
    QTest::newRow("other platform") << 3u << 0u << 7u << "" << "" << "" << "" << 7 << false;
}

void TestRawDiskAccess::winVersion()
{
    QFETCH(uint, platform);
    QFETCH(uint, minor);
    QFETCH(uint, build);
    QFETCH(QString, csd);
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(QString, servicePack);
    QFETCH(int, buildNumber);
    QFETCH(bool, fat32Service);
    const TWinVersion v = WinVersionFrom(platform, 4, minor, build, csd.toStdString());
    QCOMPARE(QString::fromStdString(v.Name), name);
    QCOMPARE(QString::fromStdString(v.Platform), family);
    QCOMPARE(QString::fromStdString(v.ServicePack), servicePack);
    QCOMPARE(v.BuildNumber, buildNumber);
    QCOMPARE(v.MinorVersion, int(minor));
    // In these rows only the OSR2, 98, 98 SE and ME names report the FAT32 disk service.
    QCOMPARE(HasFat32DiskService(v.Name), fat32Service);
}

void TestRawDiskAccess::fileSystemName_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("name");
    QTest::newRow("ntfs") << "ntfs" << "" << "NTFS";
    QTest::newRow("exfat") << "exfat" << "1.0" << "exFAT";
    // vfat is split by its version: FAT32 keeps that name, while FAT16 and FAT12 both become FAT.
    QTest::newRow("fat32") << "vfat" << "FAT32" << "FAT32";
    QTest::newRow("fat16") << "vfat" << "FAT16" << "FAT";
    QTest::newRow("fat12") << "vfat" << "FAT12" << "FAT";
    // Types with no special case are upper-cased.
    QTest::newRow("other in upper case") << "ext4" << "1.0" << "EXT4";
    QTest::newRow("udf") << "udf" << "" << "UDF";
}

void TestRawDiskAccess::fileSystemName()
{
    QFETCH(QString, type);
    QFETCH(QString, version);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdString(WindowsFileSystemName(type.toStdString(), version.toStdString())), name);
}

void TestRawDiskAccess::serialFromUuid_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<uint>("serial");
    QTest::newRow("fat") << "vfat" << "0A1B-2C3D" << 0x0A1B2C3Du;
    QTest::newRow("exfat") << "exfat" << "FFFF-0001" << 0xFFFF0001u;
    // NTFS's 16-digit id gives its last eight digits, 0x6064C478, while ext4's gives its first
    // eight.
    QTest::newRow("ntfs: low half") << "ntfs" << "2FED068D6064C478" << 0x6064C478u;
    QTest::newRow("ext4: first digits") << "ext4" << "0f1e2d3c-aaaa-bbbb-cccc-123456789abc" << 0x0F1E2D3Cu;
    // Input that is not hex or is too short yields 0, not a partial value.
    QTest::newRow("not hex") << "vfat" << "XYZW-1234" << 0u;
    QTest::newRow("too short") << "vfat" << "12-34" << 0u;
}

void TestRawDiskAccess::serialFromUuid()
{
    QFETCH(QString, type);
    QFETCH(QString, uuid);
    QFETCH(uint, serial);
    QCOMPARE(SerialFromUuid(type.toStdString(), uuid.toStdString()), serial);
}

void TestRawDiskAccess::geometryFromFixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("deviceSector");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("sectorsPerCluster");
    QTest::addColumn<qint64>("totalClusters");
    // exFAT's sectors per cluster are counted in device sectors: the same 4096-byte cluster is 8
    // sectors of 512 or 1 sector of 4096.
    QTest::newRow("exFAT by its shifts") << "exfat_spc0.bin" << 512 << true << 8 << qint64(16352);
    QTest::newRow("exFAT on 4K sectors") << "exfat_spc0.bin" << 4096 << true << 1 << qint64(16352);
    // 256 × 512 gives 131072-byte clusters, and there are 2^25 of them.
    QTest::newRow("NTFS, 128 KiB clusters") << "ntfs_negative_codes.bin" << 512 << true << 256 << (qint64(1) << 25);
    // The expected count lies close to the 32-bit limit and is formed in qint64, so it is not
    // truncated.
    QTest::newRow("FAT32 data clusters") << "fat32_huge_count.bin" << 512 << true << 1
                                         << qint64(0xFFFFFFFFu) - 32 - 2 * 0x3FFFF;
    // One 512-byte sector per cluster cannot be expressed in 4096-byte device sectors, so the call
    // fails and leaves each checked field at 0.
    QTest::newRow("cluster below the device sector") << "fat32_huge_count.bin" << 4096 << false << 0 << qint64(0);
}

void TestRawDiskAccess::geometryFromFixtures()
{
    QFETCH(QString, file);
    QFETCH(int, deviceSector);
    QFETCH(bool, ok);
    QFETCH(int, sectorsPerCluster);
    QFETCH(qint64, totalClusters);
    const QByteArray s = fixture(file);
    DiskGeometry g;
    QCOMPARE(GeometryFromBootSector(reinterpret_cast<const uint8_t *>(s.constData()), size_t(s.size()), deviceSector, g), ok);
    QCOMPARE(g.SectorsPerCluster, sectorsPerCluster);
    QCOMPARE(g.TotalClusters, totalClusters);
    // On success, cluster size is sectors per cluster times the device sector size passed in.
    QCOMPARE(g.ClusterSize, sectorsPerCluster * (ok ? deviceSector : 0));
    QCOMPARE(g.TotalDiskSpace, qint64(g.ClusterSize) * totalClusters);
    // A zeroed sector is no volume.
    const QByteArray zero(512, '\0');
    QVERIFY(!GeometryFromBootSector(reinterpret_cast<const uint8_t *>(zero.constData()), 512, 512, g));
}

void TestRawDiskAccess::unknownLetter()
{
    DriveLocator::install();
    QCOMPARE(QString::fromStdString(GetOSFamily()), QStringLiteral("NT"));
    // Letter 0 ('@') and an unused letter have no geometry, no identity and no sectors.
    char buffer[4096];
    // Under driveNumberOf's A = 1 numbering, 27 is one past 'Z'.
    for (uint8_t n : {uint8_t(0), uint8_t(27)}) {
        QCOMPARE(GetDriveTypeOf(DriveLetterOf(n)), 1);
        QCOMPARE(GetDiskGeometry(DriveLetterOf(n)).SectorSize, 0);
        QVERIFY(GetMediaIdentifier(DriveLetterOf(n)).FileSystem.empty());
        QVERIFY(!ReadSectorsNT(n, 0, 1, buffer, sizeof buffer));
        QVERIFY(!ReadClusters(n, 0, 1, buffer, sizeof buffer));
    }
    // The 9x read path is refused here for drive number 3 as well.
    QVERIFY(!ReadSectorsVWin32(3, 0, 1, buffer, sizeof buffer));
}

void TestRawDiskAccess::volumes_data()
{
    QTest::addColumn<int>("fs");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QStringList>("mkfsArgs");
    QTest::addColumn<bool>("mounted");
    QTest::addColumn<QString>("fsName");
    QTest::addColumn<int>("clusterBytes");
    QTest::addColumn<int>("serialOffset");
    // serialOffset is where this test reads the expected serial from the image, for each file
    // system.
    QTest::newRow("FAT12") << int(ScratchFs::Fat12) << qint64(4 << 20) << QStringList{"-s", "4"} << false << "FAT" << 2048 << 39;
    QTest::newRow("FAT16") << int(ScratchFs::Fat16) << qint64(24 << 20) << QStringList{"-s", "4"} << false << "FAT" << 2048 << 39;
    QTest::newRow("FAT32") << int(ScratchFs::Fat32) << qint64(40 << 20) << QStringList{"-s", "1"} << false << "FAT32" << 512 << 67;
    QTest::newRow("exFAT") << int(ScratchFs::Exfat) << qint64(16 << 20) << QStringList{"-c", "16K"} << false << "exFAT" << 16384 << 100;
    QTest::newRow("exFAT mounted") << int(ScratchFs::Exfat) << qint64(16 << 20) << QStringList{"-c", "4K"} << true << "exFAT" << 4096 << 100;
    QTest::newRow("NTFS") << int(ScratchFs::Ntfs) << qint64(16 << 20) << QStringList{"-c", "1024"} << false << "NTFS" << 1024 << 72;
    QTest::newRow("NTFS mounted") << int(ScratchFs::Ntfs) << qint64(16 << 20) << QStringList{"-c", "8192"} << true << "NTFS" << 8192 << 72;
}

void TestRawDiskAccess::volumes()
{
    QFETCH(int, fs);
    QFETCH(qint64, size);
    QFETCH(QStringList, mkfsArgs);
    QFETCH(bool, mounted);
    QFETCH(QString, fsName);
    QFETCH(int, clusterBytes);
    QFETCH(int, serialOffset);
    ScratchOptions o;
    o.fs = ScratchFs(fs);
    o.size = size;
    o.label = QStringLiteral("RAWTEST");
    o.mkfsArgs = mkfsArgs;
    o.mount = mounted;
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume vol(o);
    QVERIFY2(vol.ok(), qPrintable(vol.error()));

    // A pattern in the last whole cluster, put there behind the file system's back.
    const qint64 lastCluster = size / clusterBytes - 1;
    QByteArray pattern(clusterBytes, '\0');
    for (int i = 0; i < clusterBytes; ++i)
        pattern[i] = char((i * 7 + 13) & 0xFF);
    // The pattern is written only when the volume is not mounted; mounted rows compare with the
    // device instead.
    if (!mounted) {
        QFile img(vol.image());
        QVERIFY(img.open(QIODevice::ReadWrite));
        QVERIFY(img.seek(lastCluster * clusterBytes));
        QCOMPARE(img.write(pattern), qint64(clusterBytes));
    }

    DriveLocator::install();
    DriveLocator::refresh();
    QChar letter;
    // The binding is kept in this unique_ptr until the function returns, so the letter stays bound
    // while the reads run.
    std::unique_ptr<ScopedDriveBinding> binding;
    if (mounted) {
        const Volume *v = DriveLocator::table().byMountPoint(vol.mountPoint());
        QVERIFY(v);
        letter = v->letter;
    } else {
        binding = std::make_unique<ScopedDriveBinding>(vol.device());
        letter = binding->letter();
    }
    // What the volume holds: the image, or the device itself while a driver may have
    // changed blocks that have not reached the image yet.
    const QString source = mounted ? vol.device() : vol.image();
    const char c = char(letter.unicode());
    const uint8_t n = driveNumberOf(letter);

    const DiskGeometry g = GetDiskGeometry(c);
    QCOMPARE(g.SectorSize, 512);
    QCOMPARE(g.ClusterSize, clusterBytes);
    QCOMPARE(g.SectorsPerCluster, clusterBytes / 512);
    QVERIFY(g.TotalClusters > 0);
    // The total may not exceed the image size; since each row's size is a whole multiple of its
    // cluster, it equals it.
    QVERIFY(g.TotalClusters * clusterBytes <= size);
    // Every cluster-sized block of the volume, whatever the file system counts itself.
    QCOMPARE(g.TotalClusters, size / clusterBytes);
    QCOMPARE(g.TotalDiskSpace, g.TotalClusters * clusterBytes);
    // Free space is reported only for a mounted volume; an unmounted one reports 0 free clusters.
    if (mounted)
        QVERIFY(g.FreeClusters > 0 && g.FreeClusters < g.TotalClusters);
    else
        QCOMPARE(g.FreeClusters, qint64(0));

    const MediaIdentity id = GetMediaIdentifier(c);
    QCOMPARE(QString::fromStdString(id.FileSystem), fsName);
    QCOMPARE(QString::fromStdString(id.VolumeName), QStringLiteral("RAWTEST"));
    // The serial is the little-endian 32-bit value at serialOffset, read from the image even for
    // mounted rows.
    QCOMPARE(id.SerialNumber, qFromLittleEndian<quint32>(imageBytes(vol.image(), serialOffset, 4).constData()));
    // Bound volumes and mounted volumes both report the Fixed drive type.
    QCOMPARE(GetDriveTypeOf(c), int(DriveType::Fixed));

    // Cluster 0 starts with the boot sector; cluster N is sectors N * spc onwards.
    QByteArray buffer(clusterBytes, '\x5A');
    QVERIFY(ReadClusters(n, 0, 1, buffer.data(), size_t(buffer.size())));
    QCOMPARE(buffer, imageBytes(source, 0, clusterBytes));
    QCOMPARE(buffer.mid(510, 2), QByteArray("\x55\xAA", 2));
    QVERIFY(ReadClusters(n, 3, 1, buffer.data(), size_t(buffer.size())));
    QCOMPARE(buffer, imageBytes(source, 3 * qint64(clusterBytes), clusterBytes));
    QVERIFY(ReadClusters(n, quint64(lastCluster), 1, buffer.data(), size_t(buffer.size())));
    // Unmounted rows also see the pattern written above, which shows the read reaches the last
    // cluster's own bytes.
    if (!mounted)
        QCOMPARE(buffer, pattern);
    QCOMPARE(buffer, imageBytes(source, lastCluster * clusterBytes, clusterBytes));
    QByteArray sectors(3 * 512, '\0');
    // Sectors are addressed in 512-byte units whatever the cluster size: sectors 1 to 3 are bytes
    // 512 to 2047.
    QVERIFY(ReadSectorsNT(n, 1, 3, sectors.data(), size_t(sectors.size())));
    QCOMPARE(sectors, imageBytes(source, 512, 3 * 512));

    // Refusals: beyond the end, past 2^32 (never wrapped to cluster 0), more than the buffer.
    QVERIFY(!ReadClusters(n, quint64(size / clusterBytes), 1, buffer.data(), size_t(buffer.size())));
    QVERIFY(!ReadClusters(n, quint64(1) << 32, 1, buffer.data(), size_t(buffer.size())));
    QVERIFY(!ReadClusters(n, ~quint64(0) / 2, 1, buffer.data(), size_t(buffer.size())));
    // Two clusters do not fit a one-cluster buffer, and one cluster does not fit a buffer one byte
    // short.
    QVERIFY(!ReadClusters(n, 0, 2, buffer.data(), size_t(buffer.size())));
    QVERIFY(!ReadClusters(n, 0, 1, buffer.data(), size_t(buffer.size() - 1)));
    // A count of 0 opens the volume and reads nothing.
    QVERIFY(ReadSectorsNT(n, 0, 0, nullptr, 0));
}

void TestRawDiskAccess::ext4ReachesItsLastBlock_data()
{
    QTest::addColumn<int>("blockBytes");
    QTest::addColumn<bool>("mounted");
    QTest::newRow("1 KiB blocks, mounted") << 1024 << true;
    QTest::newRow("4 KiB blocks, mounted") << 4096 << true;
    QTest::newRow("1 KiB blocks, not mounted") << 1024 << false;
}

void TestRawDiskAccess::ext4ReachesItsLastBlock()
{
    // The free-space figures leave out what ext4 keeps for itself (a fifth of a small
    // volume); the clusters shown are every block of the device.
    QFETCH(int, blockBytes);
    QFETCH(bool, mounted);
    ScratchOptions o;
    o.fs = ScratchFs::Ext4;
    // 16 MiB gives 16384 clusters of 1 KiB or 4096 of 4 KiB.
    o.size = 16 << 20;
    o.mkfsArgs = QStringList{QStringLiteral("-b"), QString::number(blockBytes)};
    o.mount = mounted;
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume vol(o);
    QVERIFY2(vol.ok(), qPrintable(vol.error()));
    DriveLocator::install();
    DriveLocator::refresh();
    QChar letter;
    std::unique_ptr<ScopedDriveBinding> binding;
    if (mounted) {
        const Volume *v = DriveLocator::table().byMountPoint(vol.mountPoint());
        QVERIFY(v);
        letter = v->letter;
    } else {
        binding = std::make_unique<ScopedDriveBinding>(vol.device());
        letter = binding->letter();
    }
    const DiskGeometry g = GetDiskGeometry(char(letter.unicode()));
    QCOMPARE(g.ClusterSize, blockBytes);
    QCOMPARE(g.TotalClusters, o.size / blockBytes);
    if (mounted)
        QVERIFY(g.FreeClusters > 0 && g.FreeClusters < g.TotalClusters);
    QByteArray buffer(blockBytes, '\0');
    const uint8_t n = driveNumberOf(letter);
    QVERIFY(ReadClusters(n, quint64(g.TotalClusters - 1), 1, buffer.data(), size_t(buffer.size())));
    // The last block is compared with the device's final bytes, read from the device in every row.
    QCOMPARE(buffer, imageBytes(vol.device(), o.size - blockBytes, blockBytes));
    // Cluster TotalClusters is one past the end and is refused.
    QVERIFY(!ReadClusters(n, quint64(g.TotalClusters), 1, buffer.data(), size_t(buffer.size())));
}

void TestRawDiskAccess::readsBypassTheCache()
{
    // A volume rewritten behind the device's page cache (here through its backing image
    // file) shows its new sector 0 at once, as a volume just formatted must.
    ScratchOptions o;
    o.fs = ScratchFs::Fat16;
    o.size = 16 << 20;
    o.mount = false;
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume vol(o);
    QVERIFY2(vol.ok(), qPrintable(vol.error()));
    const ScopedDriveBinding binding(vol.device());
    const uint8_t n = driveNumberOf(binding.letter());
    // A cached read of the device keeps the old sector in its page cache, for as long as
    // someone holds the device open (a mount does).
    QFile holder(vol.device());
    QVERIFY(holder.open(QIODevice::ReadOnly));
    // This read goes through the ordinary file API, which fills the device's cache with sector 0.
    const QByteArray before = holder.read(512);
    QCOMPARE(before.size(), 512);
    QByteArray sector(512, '\0');
    QVERIFY(ReadSectorsNT(n, 0, 1, sector.data(), size_t(sector.size())));
    // Before the rewrite, the raw read and the cached read agree.
    QCOMPARE(sector, before);
    {
        // The image is flushed here and closed at the end of this block, before the device is read
        // again.
        QFile image(vol.image());
        QVERIFY(image.open(QIODevice::ReadWrite));
        QVERIFY(image.seek(3));
        // Eight bytes from offset 3 replace bytes 3 to 10 of sector 0.
        QCOMPARE(image.write("NEWBOOT!"), qint64(8));
        QVERIFY(image.flush());
    }
    QByteArray after = before;
    after.replace(3, 8, "NEWBOOT!");
    QCOMPARE(imageBytes(vol.device(), 0, 512), before); // the device's cache is stale
    QVERIFY(ReadSectorsNT(n, 0, 1, sector.data(), size_t(sector.size())));
    // ReadSectorsNT sees the new bytes while the held device still serves the old ones.
    QCOMPARE(sector, after);
    QByteArray cluster(2048, '\0');
    QVERIFY(ReadClusters(n, 0, 1, cluster.data(), size_t(cluster.size())));
    // A cluster read shows the same new first sector, so both read paths bypass the cache.
    QCOMPARE(cluster.left(512), after);
}

QTEST_GUILESS_MAIN(TestRawDiskAccess)
#include "test_raw_disk_access.moc"
