/*
 * Tests building the drive table from mountinfo, swaps and sysfs text. A fake sysfs with
 * bus-shaped device paths and removable flags, plus a /dev holding a mapper link to dm-0, is
 * paired with recorded desktop fixtures; each row checks one drive's letter, device, mount point,
 * type and system flag, and that every accepted way of naming it resolves to the same entry.
 * Separate tests pin the natural ordering of device names and run the table against the live
 * system with a freshly mounted scratch ext4 volume.
 */
#include "platform/volume_table.h"
#include "support/fixture_file.h"
#include "support/scratch_volume.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace oblivo;
using namespace oblivo::test;

namespace {

QString readFixture(const QString &name)
{
    return QString::fromUtf8(fixtureFile(QStringLiteral("mountinfo/") + name));
}

void put(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A sysfs tree as the kernel lays it out: devices under their bus, /sys/class/block links.
void makeSysfs(const QString &sys)
{
    // devicePath is relative to sys/devices; removable is written verbatim as the removable file,
    // "0" or "1".
    struct Disk {
        const char *devicePath; // below sys/devices
        const char *removable;
        QStringList partitions;
    };
    // sdb is written with removable "0" yet the fixture row expects it as Removable, and sr0 and
    // zram0 come out as CD-ROM and RAM disk, so the type is not taken from this flag alone.
    const QList<Disk> disks{
        {"pci0000:00/virtio1/block/vda", "0", {}},
        {"pci0000:00/virtio2/block/vdc", "0", {}},
        {"pci0000:00/virtio3/block/vdd", "0", {"vdd1", "vdd2"}},
        {"pci0000:00/usb1/1-1/host0/target0/block/sdb", "0", {"sdb1"}},
        {"pci0000:00/ata3/host2/block/sdc", "1", {"sdc1"}},
        {"platform/floppy.0/block/fd0", "1", {}},
        {"pci0000:00/ata2/host1/block/sr0", "1", {}},
        {"virtual/block/loop2", "0", {}},
        {"virtual/block/loop10", "0", {}},
        {"virtual/block/zram0", "0", {}},
        {"virtual/block/dm-0", "0", {}},
    };
    for (const Disk &d : disks) {
        const QString dir = sys + QStringLiteral("/devices/") + QLatin1String(d.devicePath);
        put(dir + QStringLiteral("/removable"), QByteArray(d.removable) + '\n');
        const QString name = QFileInfo(dir).fileName();
        QDir().mkpath(sys + QStringLiteral("/class/block"));
        QFile::link(dir, sys + QStringLiteral("/class/block/") + name);
        // A partition is only a subdirectory with a partition file and its own class/block link.
        for (const QString &p : d.partitions) {
            put(dir + QLatin1Char('/') + p + QStringLiteral("/partition"), "1\n");
            QFile::link(dir + QLatin1Char('/') + p, sys + QStringLiteral("/class/block/") + p);
        }
    }
}

} // namespace

class TestVolumeTable : public QObject {
    Q_OBJECT
private slots:
    void fixture_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("system");
        // Letters run A for the floppy, C for root, then D upward; loop10 following loop2 relies
        // on natural ordering of device names.
        const int fixed = int(DriveType::Fixed), removable = int(DriveType::Removable);
        QTest::newRow("floppy") << "A" << "/dev/fd0" << "/media/floppy" << removable << false;
        QTest::newRow("root") << "C" << "/dev/vda" << "/" << fixed << true;
        QTest::newRow("mapper") << "D" << "/dev/dm-0" << "/home" << fixed << true;
        QTest::newRow("loop, bind collapsed") << "E" << "/dev/loop2" << "/mnt/l2" << fixed << false;
        QTest::newRow("loop10 after loop2") << "F" << "/dev/loop10" << "/mnt/l10" << fixed << false;
        QTest::newRow("usb stick") << "G" << "/dev/sdb1" << "/media/USB STICK" << removable << false;
        QTest::newRow("card reader") << "H" << "/dev/sdc1" << "/media/card" << removable << false;
        QTest::newRow("cd") << "I" << "/dev/sr0" << "/media/cdrom" << int(DriveType::CdRom) << false;
        QTest::newRow("swap file host") << "J" << "/dev/vdc" << "/srv/data" << fixed << true;
        QTest::newRow("swap disk sibling") << "K" << "/dev/vdd2" << "/mnt/other" << fixed << false;
        QTest::newRow("zram") << "L" << "/dev/zram0" << "/mnt/zram" << int(DriveType::RamDisk) << false;
        QTest::newRow("nfs") << "M" << "server:/export" << "/mnt/nfs" << int(DriveType::Remote) << false;
    }

    void fixture()
    {
        QFETCH(QString, letter);
        QFETCH(QString, device);
        QFETCH(QString, mountPoint);
        QFETCH(int, type);
        QFETCH(bool, system);

        QTemporaryDir root;
        makeSysfs(root.filePath(QStringLiteral("sys")));
        const QString dev = root.filePath(QStringLiteral("dev"));
        // The relative link mapper/vg-home -> ../dm-0 lets a mapper name resolve to the dm-0 node;
        // the mapper row expects the device reported as /dev/dm-0.
        put(dev + QStringLiteral("/dm-0"), {});
        QDir().mkpath(dev + QStringLiteral("/mapper"));
        QVERIFY(QFile::link(QStringLiteral("../dm-0"), dev + QStringLiteral("/mapper/vg-home")));

        VolumeTable::Sources s;
        s.mountinfo = readFixture(QStringLiteral("desktop.txt"));
        s.swaps = readFixture(QStringLiteral("desktop-swaps.txt"));
        QVERIFY(!s.mountinfo.isEmpty());
        s.sysfsRoot = root.filePath(QStringLiteral("sys"));
        s.devRoot = dev;
        const VolumeTable table = VolumeTable::fromSources(s);

        // Twelve drives: tmpfs, proc and the bind mount of a loop device yield no entries.
        QCOMPARE(table.volumes().size(), 12); // no tmpfs, proc, nor the bind mount
        const Volume *v = table.byLetter(letter[0]);
        QVERIFY(v);
        QCOMPARE(v->device, device);
        QCOMPARE(v->mountPoint, mountPoint);
        QCOMPARE(int(v->type), type);
        QCOMPARE(v->system, system);
        // Every way of naming the drive finds the same one.
        QCOMPARE(table.resolve(letter.toLower()), v);
        QCOMPARE(table.resolve(letter + QStringLiteral(":")), v);
        QCOMPARE(table.resolve(letter + QStringLiteral(":\\")), v);
        QCOMPARE(table.resolve(mountPoint), v);
        // "server:/export" is not a path, so the nfs row is not tried as a device.
        if (device.startsWith(QLatin1Char('/')))
            QCOMPARE(table.resolve(device), v);
    }

    void naturalOrder()
    {
        // Digit runs compare by value, so loop2 sorts before loop10 although '1' < '2'; equal
        // names are not less, keeping the order strict.
        QVERIFY(naturalLess(QStringLiteral("/dev/loop2"), QStringLiteral("/dev/loop10")));
        QVERIFY(!naturalLess(QStringLiteral("/dev/loop10"), QStringLiteral("/dev/loop2")));
        QVERIFY(naturalLess(QStringLiteral("/dev/sda"), QStringLiteral("/dev/sdb")));
        QVERIFY(naturalLess(QStringLiteral("/dev/sda1"), QStringLiteral("/dev/sda10")));
        QVERIFY(!naturalLess(QStringLiteral("/dev/sda"), QStringLiteral("/dev/sda")));
    }

    void liveSystem()
    {
        ScratchOptions options;
        options.fs = ScratchFs::Ext4;
        options.size = 16 << 20;
        // The table must report this label, and the reported size must fall in (8 MiB, 16 MiB],
        // since it can be less than the image.
        options.label = QStringLiteral("LIVETEST");
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));

        const VolumeTable table = VolumeTable::live();
        QSet<QChar> letters;
        // Letters must be unique capitals, and the root mount must be C and marked as system.
        for (const Volume &v : table.volumes()) {
            QVERIFY(v.letter >= QLatin1Char('A') && v.letter <= QLatin1Char('Z'));
            QVERIFY(!letters.contains(v.letter));
            letters.insert(v.letter);
            if (v.mountPoint == QLatin1String("/")) {
                QCOMPARE(v.letter, QLatin1Char('C'));
                QVERIFY(v.system);
            }
        }
        const Volume *mine = table.byDevice(volume.device());
        QVERIFY(mine);
        // The scratch volume is not the system and must get D or later.
        QVERIFY(mine->letter >= QLatin1Char('D'));
        QCOMPARE(mine->mountPoint, volume.mountPoint());
        QCOMPARE(mine->type, DriveType::Fixed);
        QCOMPARE(mine->label, QStringLiteral("LIVETEST"));
        QCOMPARE(mine->fsName, QStringLiteral("ext4"));
        QVERIFY(!mine->system);
        QVERIFY(mine->size > 8 << 20 && mine->size <= 16 << 20);
    }
};

QTEST_GUILESS_MAIN(TestVolumeTable)
#include "test_volume_table.moc"
