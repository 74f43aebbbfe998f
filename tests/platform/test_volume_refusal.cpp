/*
 * Checks the reason given for refusing to wipe a volume, using a fake sysfs tree in a temporary
 * directory and a fixed mountinfo text. Each row names a target; the volume table is built from
 * these sources, the target is looked up by device, and refusalReason must return an empty string
 * when the wipe may go ahead or a text containing the expected fragment. The tree covers a system
 * disk, a disk with two partitions, a partitioned loop device, device-mapper stacks linked through
 * slaves and holders, and a partition held by a mapper that has no device of its own.
 */
#include "platform/volume_refusal.h"
#include "platform/volume_table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace oblivo;

namespace {

void put(const QString &path, const QByteArray &content = {})
{
    // Creates the parent directories first; a QVERIFY failure here returns only from this helper,
    // so the calling test keeps running.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A block device in the fake sysfs: its directory below devices/ and the class/block link.
QString device(const QString &sys, const QString &below, const QString &partitionOf = {})
{
    // A partition's directory nests inside its disk's, as sysfs lays it out, e.g.
    // devices/pci0/ata1/block/sdb/sdb1; the class/block link takes the last path part as its name.
    const QString dir = sys + QStringLiteral("/devices/") + (partitionOf.isEmpty() ? below : partitionOf + QLatin1Char('/') + below);
    // Every device gets the same dev contents "7:0", so device numbers do not tell them apart in
    // this tree.
    put(dir + QStringLiteral("/dev"), "7:0\n");
    if (!partitionOf.isEmpty())
        put(dir + QStringLiteral("/partition"), "1\n");
    QDir().mkpath(sys + QStringLiteral("/class/block"));
    QFile::link(dir, sys + QStringLiteral("/class/block/") + QFileInfo(dir).fileName());
    return dir;
}

} // namespace

class TestVolumeRefusal : public QObject {
    Q_OBJECT
private slots:
    void refusals_data()
    {
        QTest::addColumn<QString>("target");   // device to wipe
        QTest::addColumn<QString>("expected"); // part of the reason; empty: may be wiped
        QTest::newRow("a partition of a data disk") << "/dev/sdb1" << "";
        QTest::newRow("the system volume") << "/dev/vda" << "holds the running system";
        QTest::newRow("a whole disk with a partition table") << "/dev/loop5" << "whole disk with a partition table";
        QTest::newRow("a member of a mapped device") << "/dev/sdc1" << "in use by another device";
        QTest::newRow("mapped over a disk that holds another mounted volume") << "/dev/dm-1" << "also holds";
        QTest::newRow("mapped over a disk of its own") << "/dev/dm-2" << "";
        QTest::newRow("a network share") << "server:/export" << "not a local disk";
    }
    void refusals()
    {
        QFETCH(QString, target);
        QFETCH(QString, expected);
        QTemporaryDir root;
        const QString sys = root.filePath(QStringLiteral("sys"));
        device(sys, QStringLiteral("virtual/block/vda"));
        const QString sdb = device(sys, QStringLiteral("pci0/ata1/block/sdb"));
        device(sys, QStringLiteral("sdb1"), QStringLiteral("pci0/ata1/block/sdb"));
        device(sys, QStringLiteral("sdb2"), QStringLiteral("pci0/ata1/block/sdb"));
        // loop5 carries a partition table (loop5p1) and a file system of its own.
        device(sys, QStringLiteral("virtual/block/loop5"));
        device(sys, QStringLiteral("loop5p1"), QStringLiteral("virtual/block/loop5"));
        // dm-1 sits on sdb2, whose disk also holds the mounted sdb1.
        const QString dm1 = device(sys, QStringLiteral("virtual/block/dm-1"));
        QDir().mkpath(dm1 + QStringLiteral("/slaves"));
        // The slaves link under dm-1 and the holders entry under sdb2 describe the same stack from
        // both ends.
        QFile::link(sdb + QStringLiteral("/sdb2"), dm1 + QStringLiteral("/slaves/sdb2"));
        put(sdb + QStringLiteral("/sdb2/holders/dm-1"));
        // dm-2 sits on sdd1, alone on its disk; sdc1 is held by dm-3.
        const QString sdd = device(sys, QStringLiteral("pci0/ata2/block/sdd"));
        device(sys, QStringLiteral("sdd1"), QStringLiteral("pci0/ata2/block/sdd"));
        const QString dm2 = device(sys, QStringLiteral("virtual/block/dm-2"));
        QDir().mkpath(dm2 + QStringLiteral("/slaves"));
        QFile::link(sdd + QStringLiteral("/sdd1"), dm2 + QStringLiteral("/slaves/sdd1"));
        put(sdd + QStringLiteral("/sdd1/holders/dm-2"));
        device(sys, QStringLiteral("pci0/ata3/block/sdc"));
        device(sys, QStringLiteral("sdc1"), QStringLiteral("pci0/ata3/block/sdc"));
        // dm-3 gets no device of its own; only the holders entry under sdc1 names it.
        put(sys + QStringLiteral("/devices/pci0/ata3/block/sdc/sdc1/holders/dm-3"));

        VolumeTable::Sources s;
        // Fields follow mountinfo: mount id, parent id, major:minor, root, mount point, options,
        // the "-" separator, file-system type, source and super options. Every local device is
        // mounted, sdb1 included, which is what gives dm-1's disk another mounted volume; the nfs4
        // source has no /dev path.
        s.mountinfo = QStringLiteral(
            "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
            "40 27 8:17 / /mnt/sdb1 rw - ext4 /dev/sdb1 rw\n"
            "41 27 8:18 / /mnt/sdb2 rw - ext4 /dev/sdb2 rw\n"
            "42 27 7:5 / /mnt/loop5 rw - ext4 /dev/loop5 rw\n"
            "43 27 8:33 / /mnt/sdc1 rw - ext4 /dev/sdc1 rw\n"
            "44 27 253:1 / /mnt/dm1 rw - ext4 /dev/dm-1 rw\n"
            "45 27 253:2 / /mnt/dm2 rw - ext4 /dev/dm-2 rw\n"
            "46 27 0:50 / /mnt/share rw - nfs4 server:/export rw\n");
        s.sysfsRoot = sys;
        s.devRoot = QStringLiteral("/dev");
        const VolumeTable table = VolumeTable::fromSources(s);
        const Volume *v = table.byDevice(target);
        // A target missing from the table fails here with its name instead of dereferencing null
        // below.
        QVERIFY2(v, qPrintable(target));
        RefusalSources sources;
        sources.sysfsRoot = sys;
        const QString reason = refusalReason(*v, table, sources);
        if (expected.isEmpty())
            QVERIFY2(reason.isEmpty(), qPrintable(reason));
        else
            QVERIFY2(reason.contains(expected), qPrintable(reason));
    }
};

QTEST_GUILESS_MAIN(TestVolumeRefusal)
#include "test_volume_refusal.moc"
