// The raw overwrite of the blocks a file system keeps back, and the fill it completes,
// on real volumes read back through the verifier.
#include "platform/reserve_blocks.h"
#include "support/program_run.h"
#include "support/planted_files.h"
#include "support/scratch_volume.h"
#include "verify/verifier.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace oblivo;
using namespace oblivo::test;

namespace {

using Result = ProgramRun;

Result cli(const QStringList &args)
{
    return runProgram(QStringLiteral(OBLIVO_CLI), args, 600000);
}


quint64 deviceOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_dev) : 0;
}

// The blocks a file occupies, by the file system's own map.
std::vector<uint64_t> blocksOf(const QString &path, int64_t blockSize)
{
    std::vector<uint64_t> blocks;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return blocks;
    std::vector<char> buffer(sizeof(fiemap) + 64 * sizeof(fiemap_extent));
    auto *map = reinterpret_cast<fiemap *>(buffer.data());
    map->fm_length = ~0ull;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = 64;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) == 0) {
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent &e = map->fm_extents[i];
            for (uint64_t b = e.fe_physical / blockSize; b < (e.fe_physical + e.fe_length) / blockSize; ++b)
                blocks.push_back(b);
        }
    }
    ::close(fd);
    return blocks;
}

struct RootFd {
    int fd;
    explicit RootFd(const QString &path) : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~RootFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

ReserveRequest requestFor(int root, quint64 device, const std::vector<uint8_t> &pattern)
{
    ReserveRequest r;
    r.root = root;
    r.pinnedDevice = device;
    r.passes = {pattern.data()};
    r.patternSize = int(pattern.size());
    return r;
}

QString failureText(const VerifyResult &r)
{
    return QStringLiteral("%1 of %2 unallocated clusters differ, first %3")
        .arg(r.mismatchingClusters)
        .arg(r.unallocatedClusters)
        .arg(r.mismatches.isEmpty() ? QString() : VerifyResult::rangeText(r.mismatches[0]));
}

} // namespace

class TestReserveBlocks : public QObject {
    Q_OBJECT
private slots:
    void writesEveryFreeBlockAndNoUsedOne_data()
    {
        QTest::addColumn<QString>("blockSize");
        QTest::newRow("4 KiB blocks") << QStringLiteral("4096");
        QTest::newRow("1 KiB blocks") << QStringLiteral("1024");
    }

    // Straight through the seam on a volume with files: afterwards every free block holds
    // the pattern, the files are as they were, the file system is consistent and thawed,
    // and a list of blocks is written only where the map says free.
    void writesEveryFreeBlockAndNoUsedOne()
    {
        QFETCH(QString, blockSize);
        ScratchOptions options;
        options.size = 40 << 20;
        options.mkfsArgs = QStringList{QStringLiteral("-b"), blockSize};
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        const PlantedFiles planted{QStringLiteral("RSRVMARK")};
        QVERIFY(planted.write(volume.mountPoint(), 10, 2));
        const QString kept = volume.mountPoint() + QStringLiteral("/RSRVMARKbig0.bin");
        QVERIFY(QFile::rename(kept, volume.mountPoint() + QStringLiteral("/kept.bin")));
        ::sync();
        QVERIFY(planted.remove(volume.mountPoint()));
        const QString keptPath = volume.mountPoint() + QStringLiteral("/kept.bin");
        const QByteArray keptHash = imageDigest(keptPath);
        const std::vector<uint64_t> keptBlocks = blocksOf(keptPath, blockSize.toInt());
        QVERIFY(!keptBlocks.empty());

        const std::vector<uint8_t> pattern(16384, 0xA5);
        const quint64 pin = deviceOf(volume.mountPoint());
        ReserveResult surveyed;
        {
            RootFd root(volume.mountPoint());
            surveyed = systemReserveBlockWriter().survey(requestFor(root.fd, pin, pattern));
        }
        QVERIFY2(surveyed.status == ReserveResult::Status::Done, surveyed.message.c_str());
        QVERIFY(int64_t(surveyed.blocks.size()) * surveyed.blockSize > (20 << 20));
        ReserveRequest write = requestFor(-1, pin, pattern);
        write.mountPoint = QFile::encodeName(volume.mountPoint()).toStdString();
        // Blocks a file holds are never written, even when asked for.
        const ReserveResult none = systemReserveBlockWriter().writeFree(write, keptBlocks);
        QVERIFY2(none.status == ReserveResult::Status::Done, none.message.c_str());
        QCOMPARE(none.blocksWritten, int64_t(0));
        const ReserveResult all = systemReserveBlockWriter().writeFree(write, surveyed.blocks);
        QVERIFY2(all.status == ReserveResult::Status::Done, all.message.c_str());
        QCOMPARE(all.blocksWritten, int64_t(surveyed.blocks.size()));
        QCOMPARE(deviceOf(volume.mountPoint()), pin); // mounted again at its place
        // Thawed and mounted writable again.
        QFile after(volume.mountPoint() + QStringLiteral("/after.txt"));
        QVERIFY(after.open(QIODevice::WriteOnly));
        QCOMPARE(after.write("thawed"), qint64(6));
        after.close();

        const VerifyResult r = Verifier().run({volume.device(), volume.mountPoint()}, 0xA5, {});
        QVERIFY2(r.status == VerifyResult::Status::Done, qPrintable(r.error));
        QVERIFY2(r.passed(), qPrintable(failureText(r)));
        QVERIFY(volume.unmount());
        QString fsck;
        QCOMPARE(ScratchVolume::run(QStringLiteral("e2fsck"), {QStringLiteral("-fn"), volume.device()}, &fsck), 0);
        QVERIFY(volume.mount());
        QCOMPARE(imageDigest(keptPath), keptHash);
        QVERIFY(volume.unmount());
        QFile image(volume.image());
        QVERIFY(image.open(QIODevice::ReadOnly));
        const QByteArray raw = image.readAll();
        QVERIFY(raw.contains("RSRVMARK large content 0")); // kept.bin
        QCOMPARE(raw.indexOf("RSRVMARK large content 1"), qsizetype(-1));
        QCOMPARE(raw.indexOf("RSRVMARK small content"), qsizetype(-1));
    }

    // The volume chosen is unmounted and another one mounted at its place: the writer is
    // handed the pin of the first and the root of the second, and writes nothing to either.
    void anotherVolumeAtTheMountPointIsRefused()
    {
        ScratchOptions options;
        options.size = 24 << 20;
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume chosen(options);
        ScratchVolume other(options);
        QVERIFY2(chosen.ok() && other.ok(), qPrintable(chosen.error() + other.error()));
        const quint64 pin = deviceOf(chosen.mountPoint());
        const QString place = chosen.mountPoint();
        QVERIFY(chosen.unmount());
        QVERIFY(other.unmount());
        ::sync();
        const QByteArray chosenBefore = imageDigest(chosen.image());
        QCOMPARE(ScratchVolume::run(QStringLiteral("mount"), {other.device(), place}), 0);
        const std::vector<uint8_t> pattern(16384, 0xA5);
        {
            RootFd root(place);
            const ReserveResult surveyed = systemReserveBlockWriter().survey(requestFor(root.fd, pin, pattern));
            QVERIFY(surveyed.status == ReserveResult::Status::Refused);
            QVERIFY(surveyed.blocks.empty());
            // Not pinned at all: refused the same.
            QVERIFY(systemReserveBlockWriter().survey(requestFor(root.fd, 0, pattern)).status
                    == ReserveResult::Status::Refused);
            // Nor is anything sent through the other volume's journal.
            const ReserveResult cycled = systemReserveBlockWriter().cycleJournal(requestFor(root.fd, pin, pattern), 1 << 20);
            QVERIFY(cycled.status == ReserveResult::Status::Refused);
            QVERIFY(!QFileInfo::exists(place + QStringLiteral("/$oblivo.jnl")));
        }
        // Blocks that are free on both volumes, named under the chosen pin.
        std::vector<uint64_t> blocks;
        for (uint64_t b = 4000; b < 5000; ++b)
            blocks.push_back(b);
        ReserveRequest write = requestFor(-1, pin, pattern);
        write.mountPoint = QFile::encodeName(place).toStdString();
        const ReserveResult written = systemReserveBlockWriter().writeFree(write, blocks);
        QVERIFY(written.status == ReserveResult::Status::Refused);
        QCOMPARE(written.blocksWritten, int64_t(0));
        QVERIFY(deviceOf(place) != pin); // the other one is still mounted there
        QCOMPARE(ScratchVolume::run(QStringLiteral("umount"), {place}), 0);
        QCOMPARE(imageDigest(chosen.image()), chosenBefore);
        // The other one went through a mount of its own (its superblock counts that), so it
        // is searched for the pattern instead.
        QFile otherImage(other.image());
        QVERIFY(otherImage.open(QIODevice::ReadOnly));
        QCOMPARE(otherImage.readAll().indexOf(QByteArray(4096, char(0xA5))), qsizetype(-1));
    }

    void fillLeavesNoFreeClusterUnwritten_data()
    {
        QTest::addColumn<int>("fs");
        QTest::newRow("ext4") << int(ScratchFs::Ext4);
        QTest::newRow("exfat") << int(ScratchFs::Exfat);
        QTest::newRow("ntfs") << int(ScratchFs::Ntfs);
        QTest::newRow("fat32") << int(ScratchFs::Fat32);
    }

    // The whole fill as a user runs it, no format: deleted files, oblivo-cli fill, and
    // every unallocated cluster reads back as the pass; nothing of the files is left in
    // the image, neither contents nor names (kept in directories and file records).
    void fillLeavesNoFreeClusterUnwritten()
    {
        QFETCH(int, fs);
        ScratchOptions options;
        options.fs = ScratchFs(fs);
        options.size = 48 << 20;
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        const PlantedFiles planted{QStringLiteral("FILLMARK")};
        QVERIFY(planted.write(volume.mountPoint(), 40, 3));
        ::sync();
        QVERIFY(planted.remove(volume.mountPoint()));
        ::sync();

        const Result fill = cli({QStringLiteral("fill"), volume.mountPoint(), QStringLiteral("--method"), QStringLiteral("0")});
        QVERIFY2(fill.code == 0, qPrintable(fill.out + fill.err));
        const VerifyResult r = Verifier().run({volume.device(), volume.mountPoint()}, 0x00, {});
        QVERIFY2(r.status == VerifyResult::Status::Done, qPrintable(r.error));
        // fusefat hands the last sweep a cluster other than the one the fill's freed
        // directory held: that cluster keeps our own temporary names (not the user's).
        if (ScratchFs(fs) == ScratchFs::Fat32)
            QEXPECT_FAIL("fat32", "the freed directory of the fill's files stays unswept through fusefat", Continue);
        QVERIFY2(r.passed(), qPrintable(failureText(r) + QLatin1Char('\n') + fill.out));
        QVERIFY(volume.unmount());
        // Nor in ext4's journal, which keeps copies of directory blocks: the file system
        // logs a file of ours over them, and stays sound.
        const QStringList traces = planted.tracesIn(volume.image());
        QVERIFY2(traces.isEmpty(), qPrintable(traces.join(QLatin1String(", "))));
        if (ScratchFs(fs) == ScratchFs::Ext4) {
            QVERIFY2(fill.out.contains(QLatin1String("The file system's journal overwritten: ")), qPrintable(fill.out));
            QString fsck;
            QVERIFY2(ScratchVolume::run(QStringLiteral("e2fsck"), {QStringLiteral("-fn"), volume.image()}, &fsck) == 0,
                     qPrintable(fsck));
            QVERIFY(volume.mount());
            QVERIFY(QFile::exists(volume.mountPoint() + QStringLiteral("/lost+found")));
        }
    }
};

QTEST_GUILESS_MAIN(TestReserveBlocks)
#include "test_reserve_blocks.moc"
