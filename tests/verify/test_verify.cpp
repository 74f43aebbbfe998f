// Verification of the free space on real volumes: filled, planted and read back raw.
#include "engine/erase_methods.h"
#include "free_space_fill.h"
#include "report/wipe_report.h"
#include "support/program_run.h"
#include "support/planted_files.h"
#include "support/scratch_volume.h"
#include "verify/consistent_volume.h"
#include "verify/unallocated_map.h"
#include "verify/verifier.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

using namespace oblivo;
using namespace oblivo::test;

namespace {

using Result = ProgramRun;

// Runs the command-line program named by OBLIVO_CLI with a timeout of 300000 ms (five minutes);
// the ProgramRun it returns carries the exit code and the captured stdout and stderr that the
// tests check.
Result cli(const QStringList &args)
{
    return runProgram(QStringLiteral(OBLIVO_CLI), args, 300000);
}

// The mount table as this process sees it, handed to ConsistentVolume::mountsOf; an empty string
// when the file cannot be opened.
QString mountinfo()
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Every volume here is 48 MiB (50331648 bytes); only ext4 gets an explicit mkfs block size of
// 4096, and the other file systems keep their tools' defaults.
ScratchOptions optionsFor(ScratchFs fs)
{
    ScratchOptions o;
    o.fs = fs;
    o.size = 48 << 20;
    if (fs == ScratchFs::Ext4)
        o.mkfsArgs = QStringList{QStringLiteral("-b"), QStringLiteral("4096")};
    return o;
}

// An unallocated cluster in the middle of the largest free run.
int64_t freeClusterOf(const QString &device)
{
    // The map is taken from the raw device path, so it reflects what is on the disk, whether or
    // not the volume is mounted.
    const UnallocatedMap map = mapUnallocated(QFile::encodeName(device).toStdString());
    ByteRange best;
    // Only a strictly longer range replaces the best one, so among ranges of equal length the
    // first one in the map is kept.
    for (const ByteRange &r : map.ranges)
        if (r.length > best.length)
            best = r;
    // A run of at least three clusters puts the middle byte inside an inner cluster: offset 0 and
    // length 3 × 4096 give 6144 / 4096 = cluster 1, with free clusters on both sides. Shorter
    // runs, or an empty map, return -1.
    if (best.length < 3 * map.clusterSize)
        return -1;
    // Worked example: a run at offset 1048576 of length 4194304 with 4096-byte clusters gives
    // (1048576 + 2097152) / 4096 = cluster 768.
    return (best.offset + best.length / 2) / map.clusterSize;
}

bool writeAt(const QString &device, int64_t offset, const QByteArray &bytes)
{
    // Opens the block device itself for writing, so the bytes bypass the file system and land in
    // the chosen cluster.
    const int fd = ::open(QFile::encodeName(device).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Succeeds only when pwrite writes every byte at once and fsync then succeeds; a short write
    // counts as failure. The descriptor is closed either way.
    const bool ok = ::pwrite(fd, bytes.constData(), size_t(bytes.size()), offset) == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QByteArray imageHash(const QString &path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    // SHA-256 of the whole file, read through QIODevice; an empty array when the file cannot be
    // opened or read.
    return f.open(QIODevice::ReadOnly) && h.addData(&f) ? h.result() : QByteArray();
}

} // namespace

// Each slot builds its own scratch volumes and first calls OBLIVO_REQUIRE_SCRATCH, so a machine
// without the tools or rights skips the test instead of failing it.
class TestVerify : public QObject {
    Q_OBJECT
private slots:
    void filledVolumeVerifies_data()
    {
        QTest::addColumn<int>("fs");
        QTest::addColumn<int>("value");
        // Each row pairs a file system with the byte the free space is filled with; both are
        // stored as int for QFETCH.
        QTest::newRow("ntfs 0xAA") << int(ScratchFs::Ntfs) << 0xAA;
        QTest::newRow("exfat 0x00") << int(ScratchFs::Exfat) << 0x00;
        QTest::newRow("ext4 0x55") << int(ScratchFs::Ext4) << 0x55;
    }

    // Deleted files, a fill of the free space, and the read-back: every unallocated
    // cluster holds the byte, nothing of the deleted files is left in the image, and the
    // volume is mounted as before.
    void filledVolumeVerifies()
    {
        QFETCH(int, fs);
        QFETCH(int, value);
        const ScratchOptions options = optionsFor(ScratchFs(fs));
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        const PlantedFiles planted{QStringLiteral("VRFYMARK")};
        QVERIFY(planted.write(volume.mountPoint(), 4, 2));
        ::sync();
        QVERIFY(planted.remove(volume.mountPoint()));
        // fillFreeSpace returns true only once writes stop fitting even at 512 bytes after an
        // fsync retry, so the clusters of the deleted planted files should now hold the byte.
        QVERIFY(fillFreeSpace(volume.mountPoint(), uint8_t(value)));

        // Exactly one mount of the device is recorded before the read, to compare with the mounts
        // after it.
        const auto before = ConsistentVolume::mountsOf(volume.device(), mountinfo());
        QCOMPARE(before.size(), 1);
        int64_t lastDone = -1, total = -1;
        // The progress callback checks that done never decreases and keeps the last pair; after
        // the run, the final done must equal all, and all must equal the unallocated bytes.
        const VerifyResult r = Verifier().run({volume.device(), volume.mountPoint()}, uint8_t(value),
                                              [&](int64_t done, int64_t all) {
                                                  QVERIFY(done >= lastDone);
                                                  lastDone = done;
                                                  total = all;
                                              });
        QVERIFY2(r.status == VerifyResult::Status::Done, qPrintable(r.error));
        // On a failed check, the first 48 bytes of the first differing cluster are read for the
        // message; mismatches[0].first is a cluster index, multiplied by clusterSize to get a byte
        // offset.
        if (!r.passed() && !r.mismatches.isEmpty()) {
            // Say what the first differing cluster holds: whose bytes were left behind.
            QFile dev(volume.device());
            QByteArray head;
            if (dev.open(QIODevice::ReadOnly) && dev.seek(r.mismatches[0].first * r.clusterSize))
                head = dev.read(48);
            QFAIL(qPrintable(QStringLiteral("%1 mismatching clusters, first %2: %3")
                                 .arg(r.mismatchingClusters)
                                 .arg(VerifyResult::rangeText(r.mismatches[0]), QString::fromLatin1(head.toHex(' ')))));
        }
        QVERIFY(r.passed());
        // More than 16 MiB of unallocated space must have been checked: with 4096-byte clusters
        // that means more than 4096 clusters.
        QVERIFY(r.unallocatedClusters > (16 << 20) / r.clusterSize);
        QCOMPARE(r.clustersRead, r.unallocatedClusters);
        QCOMPARE(r.clustersMatching, r.unallocatedClusters);
        QVERIFY(r.coverage() >= 99.0);
        QCOMPARE(lastDone, total);
        QCOMPARE(total, r.unallocatedClusters * r.clusterSize);

        // Put back as it was: same mount point, same type, writable again.
        const auto after = ConsistentVolume::mountsOf(volume.device(), mountinfo());
        QCOMPARE(after.size(), 1);
        QCOMPARE(after[0].mountPoint, before[0].mountPoint);
        QCOMPARE(after[0].fsType, before[0].fsType);
        QVERIFY(!after[0].readOnly());
        QFile probe(volume.mountPoint() + QStringLiteral("/after.txt"));
        QVERIFY(probe.open(QIODevice::WriteOnly));
        QCOMPARE(probe.write("still writable"), qint64(14));
        probe.close();

        // The deleted files' contents lay in clusters that are free now: none of it is left.
        // (Their names stay in the file system's own records; only a format clears those.)
        QVERIFY(volume.unmount());
        QFile image(volume.image());
        QVERIFY(image.open(QIODevice::ReadOnly));
        const QByteArray raw = image.readAll();
        // The image is read whole and must keep the size it was made with; for 48 MiB that is
        // 50331648 bytes.
        QVERIFY(raw.size() == options.size);
        QCOMPARE(raw.indexOf("VRFYMARK large content"), qsizetype(-1));
    }

    void markerInFreeClusterIsNamed_data()
    {
        QTest::addColumn<int>("fs");
        QTest::newRow("ntfs, filled") << int(ScratchFs::Ntfs);
        QTest::newRow("fat16, fresh") << int(ScratchFs::Fat16);
        QTest::newRow("fat32, fresh") << int(ScratchFs::Fat32);
    }

    // One marker in an unallocated cluster of an unmounted volume: the check fails and
    // names that cluster; the image is not changed by the check.
    void markerInFreeClusterIsNamed()
    {
        QFETCH(int, fs);
        ScratchOptions options = optionsFor(ScratchFs(fs));
        // Only the NTFS row is mounted and filled; the FAT rows are never mounted, so the verify
        // reads their image just as mkfs left it.
        options.mount = ScratchFs(fs) == ScratchFs::Ntfs;
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        // A fresh image reads as zeros everywhere the file system has not written.
        if (options.mount) {
            QVERIFY(fillFreeSpace(volume.mountPoint(), 0x00));
            QVERIFY(volume.unmount());
        }

        // Verifying by device path with the volume unmounted; an exit code of 0 means every
        // unallocated cluster read as zeros.
        const Result clean = cli({QStringLiteral("verify"), volume.device(), QStringLiteral("--expect"), QStringLiteral("zeros")});
        QVERIFY2(clean.code == 0, qPrintable(clean.out + clean.err));
        QVERIFY(clean.out.contains(QStringLiteral("Volume not mounted: read as it is.")));

        const int64_t cluster = freeClusterOf(volume.device());
        // -1 here would mean no free run of three clusters was found.
        QVERIFY(cluster > 0);
        const UnallocatedMap map = mapUnallocated(QFile::encodeName(volume.device()).toStdString());
        // The marker goes 100 bytes into the cluster: cluster 5000 with 4096-byte clusters puts it
        // at byte 20480100.
        QVERIFY(writeAt(volume.device(), cluster * map.clusterSize + 100, QByteArrayLiteral("OBLIVO-MARKER")));
        // The hash is taken after the marker is written, so the comparison below shows that the
        // failing verify itself wrote nothing.
        const QByteArray hash = imageHash(volume.image());

        // Same check in the --expect=zeros spelling; exit code 1 means a mismatch was found.
        const Result dirty = cli({QStringLiteral("verify"), volume.device(), QStringLiteral("--expect=zeros")});
        QCOMPARE(dirty.code, 1);
        QVERIFY2(dirty.out.contains(QStringLiteral("\nMismatch at cluster %1\n").arg(cluster)), qPrintable(dirty.out));
        QVERIFY(dirty.out.contains(QStringLiteral("Mismatching clusters: 1 in 1 ranges")));
        QVERIFY(dirty.out.contains(QStringLiteral("Result: MISMATCH")));
        QCOMPARE(imageHash(volume.image()), hash);
        // The volume must still be unmounted afterwards: the verify did not mount it to read it.
        QVERIFY(ConsistentVolume::mountsOf(volume.device(), mountinfo()).isEmpty());

        // The same cluster viewed through dump holds the marker.
        const Result dump = cli({QStringLiteral("dump"), volume.device(), QStringLiteral("--cluster"), QString::number(cluster)});
        // Only the first ten characters of the marker, "OBLIVO-MAR", need to appear in the dump
        // output.
        QVERIFY2(dump.out.contains(QStringLiteral("OBLIVO-MARKER").left(10)), qPrintable(dump.out.left(800)));
    }

    // A random last pass rebuilt from the seed a report records.
    void randomLastPassVerifiesFromReport()
    {
        const ScratchOptions options = optionsFor(ScratchFs::Exfat);
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        RandomSource random;
        const uint32_t seed = random.seedFromSystem();
        // For method 4, LastPassByte gives the byte of the last pass that the seed determines; an
        // empty optional would leave nothing to fill with.
        const auto last = LastPassByte(4, seed);
        QVERIFY(last.has_value());
        QVERIFY(fillFreeSpace(volume.mountPoint(), *last));

        WipeReport wipe = newReport(WipeReport::Operation::Wipe);
        wipe.method = 4;
        wipe.methodName = MethodCaption(4);
        wipe.randomSeed = seed;
        const QString reportPath = volume.scratchDir() + QStringLiteral("/wipe.json");
        // writeReportJson returns an empty value on success, the same way it is checked again
        // below.
        QVERIFY(writeReportJson(wipe, reportPath).isEmpty());

        const QString out = volume.scratchDir() + QStringLiteral("/verify.json");
        const Result r = cli({QStringLiteral("verify"), volume.mountPoint(), QStringLiteral("--expect"),
                              QStringLiteral("report:") + reportPath, QStringLiteral("--report"), out});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY(r.out.contains(QStringLiteral("(last pass of US Department of Defense")));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject json = QJsonDocument::fromJson(f.readAll()).object();
        QCOMPARE(json.value(QStringLiteral("outcome")).toString(), QStringLiteral("Erased"));
        const QJsonObject v = json.value(QStringLiteral("verification")).toObject();
        QCOMPARE(v.value(QStringLiteral("coveragePercent")).toDouble(), 100.0);
        QCOMPARE(v.value(QStringLiteral("expected")).toString(),
                 QStringLiteral("0x%1").arg(*last, 2, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x")));
        QVERIFY(QFile::exists(volume.scratchDir() + QStringLiteral("/verify.pdf")));

        // Another seed names another byte for this method's last pass, and that one fails.
        uint32_t other = seed;
        // Raises the seed until the method's last-pass byte differs from the filled one; uint32_t
        // wraps at its maximum, and the loop ends at the first differing byte.
        do {
            ++other;
        } while (LastPassByte(4, other) == last);
        wipe.randomSeed = other;
        QVERIFY(writeReportJson(wipe, reportPath).isEmpty());
        const Result wrong = cli({QStringLiteral("verify"), volume.mountPoint(), QStringLiteral("--expect"),
                                  QStringLiteral("report:") + reportPath});
        QCOMPARE(wrong.code, 1);
    }

    // Stop ends the read early and the volume goes back as it was.
    void stopDuringTheRead()
    {
        const ScratchOptions options = optionsFor(ScratchFs::Ext4);
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        // The callback sets stop at the first progress report with any bytes done, and run gets
        // &stop; it must return Stopped with fewer clusters read than exist.
        std::atomic_bool stop{false};
        const VerifyResult r = Verifier().run({volume.device(), volume.mountPoint()}, 0,
                                              [&](int64_t done, int64_t) {
                                                  if (done > 0)
                                                      stop = true;
                                              },
                                              &stop);
        QCOMPARE(int(r.status), int(VerifyResult::Status::Stopped));
        QVERIFY(r.clustersRead < r.unallocatedClusters);
        // After stopping, the volume must be mounted exactly once and still writable.
        const auto mounts = ConsistentVolume::mountsOf(volume.device(), mountinfo());
        QCOMPARE(mounts.size(), 1);
        QVERIFY(!mounts[0].readOnly());
    }

    // Only the confirmed volume: when the device is no longer where it was confirmed,
    // nothing is unmounted or read, and a second volume stays as it was throughout.
    void movedVolumeIsRefusedAndOthersUntouched()
    {
        const ScratchOptions options = optionsFor(ScratchFs::Ntfs);
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume a(options);
        ScratchVolume b(optionsFor(ScratchFs::Exfat));
        QVERIFY2(a.ok() && b.ok(), qPrintable(a.error() + b.error()));
        QFile keep(b.mountPoint() + QStringLiteral("/keep.txt"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("other volume");
        keep.close();
        // The mount point is taken before a is unmounted and remounted elsewhere by ntfs-3g, so
        // the request below names a place where a no longer is.
        const QString confirmedAt = a.mountPoint();
        QVERIFY(a.unmount());
        QVERIFY(b.unmount());
        // b's hash is taken while it is unmounted; b is then mounted again so that it stays
        // mounted through both verifications of a.
        const QByteArray hashB = imageHash(b.image());
        QVERIFY(b.mount());
        // The world changed: a is mounted somewhere else now.
        const QString elsewhere = a.scratchDir() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QCOMPARE(ScratchVolume::run(QStringLiteral("ntfs-3g"), {a.device(), elsewhere}), 0);

        // No progress callback is passed; the refusal must come before any cluster is read.
        const VerifyResult r = Verifier().run({a.device(), confirmedAt}, 0);
        QCOMPARE(int(r.status), int(VerifyResult::Status::Failed));
        QVERIFY(r.error.contains(QStringLiteral("no longer mounted")));
        QCOMPARE(r.clustersRead, int64_t(0));
        const auto mountsA = ConsistentVolume::mountsOf(a.device(), mountinfo());
        QCOMPARE(mountsA.size(), 1);
        QCOMPARE(mountsA[0].mountPoint, elsewhere);

        // Verifying a leaves b mounted and its bytes unchanged.
        const VerifyResult ok = Verifier().run({a.device(), elsewhere}, 0);
        QVERIFY2(ok.status == VerifyResult::Status::Done, qPrintable(ok.error));
        QCOMPARE(ConsistentVolume::mountsOf(b.device(), mountinfo()).size(), 1);
        QCOMPARE(ScratchVolume::run(QStringLiteral("umount"), {elsewhere}), 0);
        // b is unmounted before hashing, the same state in which its first hash was taken.
        QVERIFY(b.unmount());
        QCOMPARE(imageHash(b.image()), hashB);
    }
};

// The test runs without a GUI application object; the moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestVerify)
#include "test_verify.moc"
