// The contract of the fill's file operations, run against the system's realisation on
// every platform (Linux: POSIX calls; Windows: the Windows file API, under Wine here).
#include "platform/wipe_file_ops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#ifdef Q_OS_LINUX
#include "platform/device_cache.h"
#include "platform/volume_table.h"
#include "report/device_facts.h"
#include "support/scratch_volume.h"
#endif

using namespace oblivo;

namespace {

// Turns a Qt path into the form the operations take: native separators, encoded with Qt's
// file-name encoding, as a std::string.
std::string native(const QString &path)
{
    return QFile::encodeName(QDir::toNativeSeparators(path)).toStdString();
}

// Closes what the operations opened, on every way out of a test.
struct Handle {
    // The operations that opened the handle, used again to close it.
    WipeFileOps &ops;
    // The handle owned by this guard; kNoHandle when the open failed.
    FileHandle h;
    // QVERIFY and QCOMPARE return from the test on failure, so closing here keeps every opened
    // handle from outliving the test. A failed open holds kNoHandle and is never passed to close.
    ~Handle()
    {
        if (h != kNoHandle)
            ops.close(h);
    }
};

// Gives an empty array when the file cannot be opened, so a comparison against it fails instead of
// reading a stale buffer.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates any existing file, so the file holds exactly the given bytes.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// Each slot runs against systemWipeFileOps(), the platform's realisation, inside a fresh temporary
// directory made by init().
class TestWipeFileOps : public QObject {
    Q_OBJECT
private slots:
    void init();
    void freeSpace();
    void writeRepeated_data();
    void writeRepeated();
    void directoriesAndListing();
    void createTruncatesOwnFile();
    void linksAreNotFollowed();
    void fullVolumeCodes();
#ifdef Q_OS_LINUX
    void fullFatThroughFuse();
    void directWritesReachTheDevice_data();
    void directWritesReachTheDevice();
#endif

private:
    WipeFileOps &ops() { return systemWipeFileOps(); }
    // Replaced in init() before each test function, so the previous directory is dropped and
    // removed by QTemporaryDir's destructor.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt calls init() before every test function and before each data row, so no test sees another's
// files.
void TestWipeFileOps::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Opens the root with a trailing separator, the form the fill uses, and asks for the space through
// that handle. The totals must nest: available ≤ totalFree ≤ totalSize, all above zero.
void TestWipeFileOps::freeSpace()
{
    // Asked through the handle of the root the fill holds open.
    int error = 0;
    const FileHandle root = ops().openRoot(native(m_dir->path() + QLatin1Char('/')), error);
    QVERIFY2(root != kNoHandle, qPrintable(QString::number(error)));
    FreeSpace space;
    QVERIFY(ops().queryFreeSpace(root, space));
    ops().close(root);
    QVERIFY(space.totalSize > 0);
    QVERIFY(space.totalFree > 0 && space.totalFree <= space.totalSize);
    QVERIFY(space.available > 0 && space.available <= space.totalFree);
    // A root under directories that do not exist must fail with kNoHandle, not create them.
    QVERIFY(ops().openRoot(native(m_dir->filePath(QStringLiteral("missing/deeper/"))), error) == kNoHandle);
}

void TestWipeFileOps::writeRepeated_data()
{
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("length");
    QTest::newRow("one chunk at 0") << 16384 << qint64(0) << qint64(16384);
    QTest::newRow("part of a chunk, odd offset") << 16384 << qint64(1000) << qint64(5000);
    // Offset 49152 and length 3*1048576 + 32768 + 123 = 3178619, so the write ends mid-chunk and
    // needs more than one call.
    QTest::newRow("many chunks, more than one system call") << 16384 << qint64(16384 * 3)
                                                          << qint64(3 * 1024 * 1024 + 16384 * 2 + 123);
    // Offset 3 with a 7-byte chunk starts the write on byte 3 of the chunk, not byte 0.
    QTest::newRow("small odd chunk") << 7 << qint64(3) << qint64(100);
}

// The chunk is filled with (i*31+7) & 0xFF so that neighbouring bytes differ and a write that
// starts at the wrong chunk position shows up. The pattern is aligned to file positions: with
// offset 1000 and a 16384-byte chunk, file byte 1000 must equal chunk[1000], not chunk[0].
void TestWipeFileOps::writeRepeated()
{
    QFETCH(int, chunkSize);
    QFETCH(qint64, offset);
    QFETCH(qint64, length);
    QByteArray chunk(chunkSize, '\0');
    for (int i = 0; i < chunkSize; ++i)
        chunk[i] = char((i * 31 + 7) & 0xFF);

    int error = 0;
    Handle root{ops(), ops().openRoot(native(m_dir->path()), error)};
    QVERIFY2(root.h != kNoHandle, WipeFileOps::errorText(error).c_str());
    FileHandle file = ops().createFile(root.h, "tmp0001", error);
    QVERIFY2(file != kNoHandle, WipeFileOps::errorText(error).c_str());
    const int64_t n = ops().writeRepeated(file, reinterpret_cast<const uint8_t *>(chunk.constData()), chunkSize,
                                          offset, length);
    // writeRepeated returns how many bytes it wrote; every row expects the full length.
    QCOMPARE(qint64(n), length);
    QCOMPARE(ops().flush(file), 0);
    ops().close(file);

    // The pattern follows the file's chunks: the byte at file position p is byte
    // p % chunkSize of the chunk; the file starts with zeros.
    const QByteArray bytes = readAll(m_dir->filePath(QStringLiteral("tmp0001")));
    // The file ends exactly at offset + length, and the bytes before offset read as zeros because
    // nothing was written there.
    QCOMPARE(qint64(bytes.size()), offset + length);
    QCOMPARE(bytes.left(int(offset)), QByteArray(int(offset), '\0'));
    for (qint64 i = 0; i < length; ++i) {
        if (bytes[int(offset + i)] != chunk[int((offset + i) % chunkSize)])
            QFAIL(qPrintable(QStringLiteral("byte %1 of the write differs").arg(i)));
    }
}

// Covers the directory calls through handles: makeDirectory succeeds when a directory already
// exists and fails when a file holds the name, and openDirectory on a file gives kNoHandle and a
// nonzero error.
void TestWipeFileOps::directoriesAndListing()
{
    int error = 0;
    Handle root{ops(), ops().openRoot(native(m_dir->path()), error)};
    QVERIFY(root.h != kNoHandle);
    QCOMPARE(ops().makeDirectory(root.h, "$oblivo"), 0);
    QCOMPARE(ops().makeDirectory(root.h, "$oblivo"), 0); // an existing directory is fine
    writeFile(m_dir->filePath(QStringLiteral("plain")), "x");
    QVERIFY(ops().makeDirectory(root.h, "plain") != 0); // a file under the name is not
    {
        Handle notDir{ops(), ops().openDirectory(root.h, "plain", error)};
        QCOMPARE(notDir.h, kNoHandle);
        QVERIFY(error != 0);
    }
    {
        Handle dir{ops(), ops().openDirectory(root.h, "$oblivo", error)};
        QVERIFY(dir.h != kNoHandle);
        for (const char *name : {"tmp0001", "tmp0002"}) {
            // Each guard closes its file at the end of its loop pass, so no handle is open when
            // the files are listed and removed.
            Handle f{ops(), ops().createFile(dir.h, name, error)};
            QVERIFY(f.h != kNoHandle);
            ops().setHiddenArchive(f.h);
        }
        // A subdirectory made behind the operations' back must not appear in listFiles, which the
        // exact comparison below checks.
        QVERIFY(QDir(m_dir->filePath(QStringLiteral("$oblivo"))).mkdir(QStringLiteral("sub")));
        std::vector<std::string> names = ops().listFiles(dir.h);
        // Sorted because the listing order is not part of the contract.
        std::sort(names.begin(), names.end());
        QCOMPARE(names, (std::vector<std::string>{"tmp0001", "tmp0002"}));
        for (const std::string &name : names)
            QCOMPARE(ops().removeFile(dir.h, name), 0);
        QVERIFY(ops().listFiles(dir.h).empty());
        // The "$oblivo" directory can only be removed once both files and "sub" are gone.
        QVERIFY(ops().removeDirectory(dir.h, "sub") == 0);
    }
    QCOMPARE(ops().removeDirectory(root.h, "$oblivo"), 0);
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("$oblivo"))));
    // Removing a name that does not exist reports a nonzero code.
    QVERIFY(ops().removeFile(root.h, "missing") != 0);
}

// createFile on an existing regular file of 5000 bytes opens it truncated to length 0; it does not
// fail.
void TestWipeFileOps::createTruncatesOwnFile()
{
    writeFile(m_dir->filePath(QStringLiteral("tmp0001")), QByteArray(5000, 'a'));
    int error = 0;
    Handle root{ops(), ops().openRoot(native(m_dir->path()), error)};
    Handle file{ops(), ops().createFile(root.h, "tmp0001", error)};
    QVERIFY(file.h != kNoHandle);
    QCOMPARE(QFileInfo(m_dir->filePath(QStringLiteral("tmp0001"))).size(), qint64(0));
}

void TestWipeFileOps::linksAreNotFollowed()
{
    // A link planted under a name the fill uses must not redirect its writes or removals.
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    writeFile(victim, "precious");
    QVERIFY(QDir().mkdir(elsewhere.filePath(QStringLiteral("victimdir"))));
    writeFile(elsewhere.filePath(QStringLiteral("victimdir/inside")), "precious");
    std::error_code ec;
    // A file link is planted as "tmp0001" and a directory link as "$oblivo", both pointing into
    // another temporary directory.
    std::filesystem::create_symlink(victim.toStdWString(), m_dir->filePath(QStringLiteral("tmp0001")).toStdWString(), ec);
    // Skipped where the system refuses to make symbolic links. Once a file link works, the
    // directory link is expected to work too.
    if (ec)
        QSKIP(qPrintable(QStringLiteral("no symbolic links here: %1").arg(QString::fromStdString(ec.message()))));
    std::filesystem::create_directory_symlink(elsewhere.filePath(QStringLiteral("victimdir")).toStdWString(),
                                              m_dir->filePath(QStringLiteral("$oblivo")).toStdWString(), ec);
    QVERIFY(!ec);

    int error = 0;
    Handle root{ops(), ops().openRoot(native(m_dir->path()), error)};
    {
        // Creating through the link must fail rather than truncate the target.
        Handle file{ops(), ops().createFile(root.h, "tmp0001", error)};
        QCOMPARE(file.h, kNoHandle);
    }
    QVERIFY(ops().makeDirectory(root.h, "$oblivo") != 0);
    {
        Handle dir{ops(), ops().openDirectory(root.h, "$oblivo", error)};
        QCOMPARE(dir.h, kNoHandle);
    }
    // removeFile removes the link itself and returns 0. The reads below check that neither
    // target's contents changed.
    QCOMPARE(ops().removeFile(root.h, "tmp0001"), 0);
    QCOMPARE(readAll(victim), QByteArray("precious"));
    QCOMPARE(readAll(elsewhere.filePath(QStringLiteral("victimdir/inside"))), QByteArray("precious"));
}

// Codes are negated errno values. Of the codes tried here, only -ENOSPC counts as full; EACCES and
// 0 do not.
void TestWipeFileOps::fullVolumeCodes()
{
    QVERIFY(WipeFileOps::isVolumeFull(-ENOSPC));
    QVERIFY(!WipeFileOps::isVolumeFull(-EACCES));
    QVERIFY(!WipeFileOps::isVolumeFull(0));
    QVERIFY(!WipeFileOps::errorText(-ENOSPC).empty());
}

#ifdef Q_OS_LINUX
// Builds a 40 MiB FAT32 image with one sector per cluster ("-s 1"), so the volume fills cluster by
// cluster.
void TestWipeFileOps::fullFatThroughFuse()
{
    // The user-space FAT driver refuses a write with "operation not permitted" when no
    // cluster is left; the fill must hear "full", on every call that can meet it.
    using namespace oblivo::test;
    ScratchOptions o;
    o.fs = ScratchFs::Fat32;
    o.size = 40 << 20;
    o.mkfsArgs = {QStringLiteral("-s"), QStringLiteral("1")};
    if (const QString why = ScratchVolume::unavailableReason(o); !why.isEmpty())
        QSKIP(qPrintable(why));
    ScratchVolume volume(o);
    QVERIFY2(volume.ok(), qPrintable(volume.error()));

    int error = 0;
    Handle root{ops(), ops().openRoot(native(volume.mountPoint()), error)};
    QVERIFY2(root.h != kNoHandle, WipeFileOps::errorText(error).c_str());
    Handle file{ops(), ops().createFile(root.h, "tmp0001", error)};
    QVERIFY2(file.h != kNoHandle, WipeFileOps::errorText(error).c_str());
    const QByteArray chunk(16384, '\x5a');
    const auto *bytes = reinterpret_cast<const uint8_t *>(chunk.constData());
    int64_t offset = 0;
    int64_t n = 0;
    // Writes 4 MiB windows, moving the offset on by each return, until a call returns zero or a
    // negative code. That last value must be a full code.
    while ((n = ops().writeRepeated(file.h, bytes, int(chunk.size()), offset, 4 << 20)) > 0)
        offset += n;
    QVERIFY2(WipeFileOps::isVolumeFull(int(n)), WipeFileOps::errorText(int(n)).c_str());
    // More than 36 of the 40 MiB must have been written before "full".
    QVERIFY(offset > (36 << 20));
    // A write that starts right at the end, as the next window does.
    n = ops().writeRepeated(file.h, bytes, int(chunk.size()), offset, 4 << 20);
    QVERIFY2(WipeFileOps::isVolumeFull(int(n)), WipeFileOps::errorText(int(n)).c_str());
    // A second file takes what the first could not, and then hears "full" too.
    Handle other{ops(), ops().createFile(root.h, "tmp0002", error)};
    // n starts as createFile's error, so if the second file cannot be created, that error is what
    // must read as full. Otherwise 16 KiB writes continue until one stops.
    n = error;
    for (int64_t at = 0; other.h != kNoHandle && (n = ops().writeRepeated(other.h, bytes, int(chunk.size()), at, 16384)) > 0;)
        at += n;
    QVERIFY2(WipeFileOps::isVolumeFull(int(n)), WipeFileOps::errorText(int(n)).c_str());
}

// "direct" is whether writesReachDevice is expected to report true for a file on that file system.
void TestWipeFileOps::directWritesReachTheDevice_data()
{
    QTest::addColumn<int>("fs");
    QTest::addColumn<bool>("direct");
    QTest::newRow("ext4") << int(oblivo::test::ScratchFs::Ext4) << true;
    QTest::newRow("NTFS through FUSE") << int(oblivo::test::ScratchFs::Ntfs) << false;
}

void TestWipeFileOps::directWritesReachTheDevice()
{
    // The fill counts a direct last pass without flushing it: that holds only if the
    // device has the bytes when the write returns.
    using namespace oblivo::test;
    QFETCH(int, fs);
    QFETCH(bool, direct);
    // Only ext4 uses the quietExt4 options; NTFS starts from defaults. Both then get the file
    // system and 64 MiB set below.
    ScratchOptions o = fs == int(ScratchFs::Ext4) ? quietExt4(QStringLiteral("DIRECT"), 64 << 20, true) : ScratchOptions();
    o.fs = ScratchFs(fs);
    o.size = 64 << 20;
    if (const QString why = ScratchVolume::unavailableReason(o); !why.isEmpty())
        QSKIP(qPrintable(why));
    ScratchVolume volume(o);
    QVERIFY2(volume.ok(), qPrintable(volume.error()));

    int error = 0;
    Handle root{ops(), ops().openRoot(native(volume.mountPoint()), error)};
    QVERIFY2(root.h != kNoHandle, WipeFileOps::errorText(error).c_str());
    Handle file{ops(), ops().createFile(root.h, "tmp0001", error)};
    QVERIFY2(file.h != kNoHandle, WipeFileOps::errorText(error).c_str());
    const QByteArray chunk(16384, '\x5a');
    const auto *bytes = reinterpret_cast<const uint8_t *>(chunk.constData());
    // The device's byte-written counter, or -1 when it cannot be read, which fails the check on
    // before.
    const auto written = [&volume] { return deviceBytesWritten(volume.device()).value_or(-1); };
    const int64_t before = written();
    QVERIFY(before >= 0);
    // An 8 MiB write from offset 0, a whole number of 16 KiB chunks.
    QCOMPARE(ops().writeRepeated(file.h, bytes, int(chunk.size()), 0, 8 << 20), int64_t(8 << 20));
    QCOMPARE(ops().writesReachDevice(file.h), direct);
    if (direct) {
        // Without any flush, the device counter must already have grown by the 8 MiB.
        QVERIFY(written() - before >= (8 << 20));
    } else {
        // What the driver wrote into the device's cache goes out from this side, without
        // a request to the driver.
        const VolumeTable table = VolumeTable::live();
        // Checks that the mounted file system is one whose driver writes through the device cache.
        // Then flushDeviceCache alone, with no request to the driver, must carry the 8 MiB to the
        // device.
        const Volume *mounted = table.byDevice(volume.device());
        QVERIFY(mounted && writesThroughDeviceCache(mounted->fsType));
        QCOMPARE(flushDeviceCache(volume.device()), 0);
        QVERIFY(written() - before >= (8 << 20));
    }
    // An unaligned tail goes through the cache, and from then on the file is not direct.
    QCOMPARE(ops().writeRepeated(file.h, bytes, int(chunk.size()), 8 << 20, 1000), int64_t(1000));
    QVERIFY(!ops().writesReachDevice(file.h));
}
#endif

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestWipeFileOps)
#include "test_wipe_file_ops.moc"
