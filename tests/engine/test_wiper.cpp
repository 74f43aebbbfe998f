// The fill worker on real volumes: tmpfs, ext4 and NTFS (ntfs-3g) on loop devices.
#include "engine/byte_size.h"
#include "engine/erase_methods.h"
#include "engine/wiper.h"
#include "platform/user_registry.h"
#include "recording_display.h"
#include "support/scratch_volume.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace oblivo;
using namespace oblivo::test;

Q_DECLARE_METATYPE(oblivo::test::ScratchFs)

namespace {

const QByteArray kMarker = "OBLIVO-DELETED-CONTENT-MARKER:";

qint64 sectorsWritten(const QString &device)
{
    QFile f(QStringLiteral("/sys/block/%1/stat").arg(QFileInfo(device).fileName()));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const auto fields = QString::fromLatin1(f.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return fields.size() > 6 ? fields[6].toLongLong() : -1;
}

QByteArray hashOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush();
}

int64_t freeBytes(const QString &mountPoint)
{
    struct statvfs st {};
    ::statvfs(QFile::encodeName(mountPoint).constData(), &st);
    return int64_t(st.f_bfree) * int64_t(st.f_frsize);
}

bool imageContains(const QString &image, const QByteArray &needle)
{
    QFile f(image);
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const qint64 block = 8 << 20;
    QByteArray carry;
    while (!f.atEnd()) {
        const QByteArray data = carry + f.read(block);
        if (data.contains(needle))
            return true;
        carry = data.right(needle.size());
    }
    return false;
}

// What a mounted volume holds: every name with its content, and its free blocks and inodes.
QByteArray volumeChecksum(const QString &mountPoint)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    QDirIterator it(mountPoint, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    QStringList names;
    while (it.hasNext())
        names << it.next();
    names.sort();
    for (const QString &name : names) {
        h.addData(name.toUtf8());
        h.addData(hashOf(name));
    }
    struct statvfs st {};
    ::statvfs(QFile::encodeName(mountPoint).constData(), &st);
    h.addData(QByteArray::number(qulonglong(st.f_bfree)) + ' ' + QByteArray::number(qulonglong(st.f_ffree)));
    return h.result();
}

ScratchOptions tmpfs(int64_t size)
{
    ScratchOptions o;
    o.fs = ScratchFs::Tmpfs;
    o.size = size;
    return o;
}

WipeTarget targetFor(const QString &mountPoint, DriveType type)
{
    WipeTarget t;
    t.rootPath = QStringLiteral("T:\\");
    t.mountPoint = mountPoint;
    t.type = type;
    return t;
}

void runToEnd(TOblivoWiper &worker)
{
    worker.setRestorePauseMs(0);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), 300000);
}

// The system's file operations, for a test to change one of them.
class ForwardingOps : public WipeFileOps {
public:
    bool queryFreeSpace(FileHandle d, FreeSpace &s) override { return sys().queryFreeSpace(d, s); }
    FileHandle openRoot(const std::string &root, int &e) override { return sys().openRoot(root, e); }
    bool identify(FileHandle h, FileIdentity &id) override { return sys().identify(h, id); }
    bool identifyPath(const std::string &p, FileIdentity &id) override { return sys().identifyPath(p, id); }
    int makeDirectory(FileHandle d, const std::string &n) override { return sys().makeDirectory(d, n); }
    FileHandle openDirectory(FileHandle d, const std::string &n, int &e) override { return sys().openDirectory(d, n, e); }
    FileHandle createFile(FileHandle d, const std::string &n, int &e) override { return sys().createFile(d, n, e); }
    void setHiddenArchive(FileHandle f) override { sys().setHiddenArchive(f); }
    int64_t writeRepeated(FileHandle f, const uint8_t *c, int cs, int64_t off, int64_t len) override
    {
        return sys().writeRepeated(f, c, cs, off, len);
    }
    int flush(FileHandle f) override { return sys().flush(f); }
    void close(FileHandle h) override { sys().close(h); }
    std::vector<std::string> listFiles(FileHandle d) override { return sys().listFiles(d); }
    int removeFile(FileHandle d, const std::string &n) override { return sys().removeFile(d, n); }
    int removeDirectory(FileHandle d, const std::string &n) override { return sys().removeDirectory(d, n); }

protected:
    static WipeFileOps &sys() { return systemWipeFileOps(); }
};

// A failing disk: writes fail with EIO once a byte budget is used up.
class FailingOps : public ForwardingOps {
public:
    explicit FailingOps(int64_t budget) : m_budget(budget) {}
    int64_t writeRepeated(FileHandle f, const uint8_t *c, int cs, int64_t off, int64_t len) override
    {
        if (m_budget <= 0)
            return -EIO;
        len = std::min(len, m_budget);
        const int64_t n = sys().writeRepeated(f, c, cs, off, len);
        if (n > 0)
            m_budget -= n;
        return n;
    }

private:
    int64_t m_budget;
};

// A file system that reports a fraction of its real free space (or none at all).
class MisreportingOps : public ForwardingOps {
public:
    explicit MisreportingOps(int divisor) : m_divisor(divisor) {}
    bool queryFreeSpace(FileHandle d, FreeSpace &s) override
    {
        if (!sys().queryFreeSpace(d, s))
            return false;
        s.available = m_divisor ? s.available / m_divisor : 0;
        s.totalFree = m_divisor ? s.totalFree / m_divisor : 0;
        return true;
    }

private:
    int m_divisor;
};

} // namespace

class TestWiper : public QObject {
    Q_OBJECT

    QTemporaryDir m_settingsDir;

    void checkEndedCleanly(const RecordingDisplay &display, const QString &mountPoint,
                           const QString &lastLine = QStringLiteral("Completed."))
    {
        QVERIFY(!QFileInfo::exists(mountPoint + QStringLiteral("/$oblivo")));
        QVERIFY(!display.running);
        QVERIFY(display.startVisible);
        QVERIFY(!display.stopVisible);
        QVERIFY(display.verifyEnabled && display.refreshEnabled && display.optionsEnabled);
        const QStringList t = display.texts();
        QVERIFY(t.size() >= 2);
        QVERIFY(t.filter(QStringLiteral("Elapsed Time: ")).size() == 1);
        QCOMPARE(t.last(), lastLine);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settingsDir.isValid());
        setUserRegistryFile(m_settingsDir.filePath(QStringLiteral("registry.conf")));
    }

    void fill_data()
    {
        QTest::addColumn<ScratchFs>("fs");
        QTest::addColumn<int>("method");
        QTest::newRow("tmpfs, 1 pass") << ScratchFs::Tmpfs << 0;
        QTest::newRow("ext4, 1 pass") << ScratchFs::Ext4 << 0;
        QTest::newRow("ext4, 3 passes") << ScratchFs::Ext4 << 3;
        QTest::newRow("ntfs, 1 pass") << ScratchFs::Ntfs << 0;
        QTest::newRow("ntfs, 3 passes") << ScratchFs::Ntfs << 3;
    }

    void fill()
    {
        QFETCH(ScratchFs, fs);
        QFETCH(int, method);
        ScratchOptions options;
        options.fs = fs;
        options.size = 24 << 20;
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        const QString mp = volume.mountPoint();

        // Files that must survive, and a deleted one whose content must not.
        QByteArray keep(300000, Qt::Uninitialized);
        for (int i = 0; i < keep.size(); ++i)
            keep[i] = char((i * 7 + 3) & 0xFF);
        QVERIFY(QDir(mp).mkdir(QStringLiteral("docs")));
        QVERIFY(writeFile(mp + QStringLiteral("/docs/keep.bin"), keep));
        QVERIFY(writeFile(mp + QStringLiteral("/keep.txt"), "small file kept\n"));
        QByteArray gone;
        while (gone.size() < (2 << 20))
            gone += kMarker + QByteArray::number(gone.size()) + '\n';
        QVERIFY(writeFile(mp + QStringLiteral("/gone.bin"), gone));
        ::sync();
        QVERIFY(QFile::remove(mp + QStringLiteral("/gone.bin")));
        ::sync();
        const QByteArray keepHash = hashOf(mp + QStringLiteral("/docs/keep.bin"));
        const QByteArray smallHash = hashOf(mp + QStringLiteral("/keep.txt"));
        const int64_t freeBefore = freeBytes(mp);
        const qint64 sectorsBefore = volume.device().isEmpty() ? -1 : sectorsWritten(volume.device());

        RecordingDisplay display;
        display.watch.Reset();
        display.watch.Start();
        TOblivoWiper worker(display, targetFor(mp, DriveType::Fixed), method,
                            MethodCaption(method));
        runToEnd(worker);

        QCOMPARE(worker.outcome(), TOblivoWiper::Outcome::Completed);
        const QStringList t = display.texts();
        QCOMPARE(t.size(), 4);
        QCOMPARE(t[0], QStringLiteral("Start erasing disk T:\\ (") + MethodCaption(method) + QLatin1Char(')'));
        QCOMPARE(t[1], QStringLiteral("Secure erasing disk T:\\"));
        for (const auto &line : display.lines)
            QCOMPARE(line.icon, 0);
        checkEndedCleanly(display, mp);
        QCOMPARE(display.max, 100);
        QCOMPARE(display.pos, 100);
        QCOMPARE(display.status, QStringLiteral("  Completed:  ") + FormatByteSize(worker.TotalSize)
                                     + QStringLiteral(" of ") + FormatByteSize(worker.TotalSize));
        QCOMPARE(hashOf(mp + QStringLiteral("/docs/keep.bin")), keepHash);
        QCOMPARE(hashOf(mp + QStringLiteral("/keep.txt")), smallHash);
        QVERIFY2(worker.BytesWritten >= freeBefore * 9 / 10,
                 qPrintable(QStringLiteral("filled %1 of %2 free").arg(worker.BytesWritten).arg(freeBefore)));
        QCOMPARE(worker.BytesWritten % kChunkSize, 0);

        if (!volume.device().isEmpty()) {
            const qint64 deviceBytes = (sectorsWritten(volume.device()) - sectorsBefore) * 512;
            const qint64 wanted = qint64(PassCount(method)) * worker.BytesWritten * 98 / 100;
            QVERIFY2(deviceBytes >= wanted, qPrintable(QStringLiteral("device received %1 bytes, %2 passes of %3 need %4")
                                                           .arg(deviceBytes).arg(PassCount(method))
                                                           .arg(worker.BytesWritten).arg(wanted)));
            QVERIFY(volume.unmount());
            QVERIFY2(!imageContains(volume.image(), kMarker), "deleted content is still on the volume");
        }
    }

    void cancel()
    {
        const ScratchOptions options = tmpfs(40 << 20);
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));

        RecordingDisplay display;
        display.onStatus = [](RecordingDisplay &d) { d.stop = true; }; // stop at the first report
        TOblivoWiper worker(display, targetFor(volume.mountPoint(), DriveType::Removable),
                            0, MethodCaption(0));
        runToEnd(worker);

        QCOMPARE(worker.outcome(), TOblivoWiper::Outcome::Cancelled);
        QCOMPARE(worker.ReportInterval, kRemovableReportInterval);
        int cancelLines = 0;
        for (const auto &line : display.lines)
            if (line.text == QLatin1String("Canceled. Wait for finish...")) {
                ++cancelLines;
                QCOMPARE(line.icon, 1);
            }
        QCOMPARE(cancelLines, 1);
        // Seen before the next window; nothing is written after the first report.
        QCOMPARE(worker.BytesWritten, kRemovableReportInterval);
        QCOMPARE(display.pos, 0);
        QCOMPARE(display.texts().last(), QStringLiteral("Stopped."));
    }

    void tinyRemovableReportsEveryChunk()
    {
        const ScratchOptions options = tmpfs(3 << 20);
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));

        RecordingDisplay display;
        int maxAtStart = -1;
        display.onStatus = [&maxAtStart](RecordingDisplay &d) {
            if (maxAtStart < 0)
                maxAtStart = d.max;
        };
        TOblivoWiper worker(display, targetFor(volume.mountPoint(), DriveType::Removable),
                            0, MethodCaption(0));
        runToEnd(worker);

        QCOMPARE(worker.outcome(), TOblivoWiper::Outcome::Completed);
        QCOMPARE(worker.ProgressDivisor, 1);
        QCOMPARE(worker.ReportInterval, 1024);
        QVERIFY(worker.BytesWritten > 0);
        QCOMPARE(maxAtStart, int(worker.TotalSize)); // the whole empty tmpfs is free
        // One report per chunk, then the closing status.
        QCOMPARE(display.statusHistory.size(), int(worker.BytesWritten / kChunkSize) + 1);
        checkEndedCleanly(display, volume.mountPoint());
    }

    void fullVolume()
    {
        const ScratchOptions options = tmpfs(4 << 20);
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        {
            QFile f(volume.mountPoint() + QStringLiteral("/filler"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray block(65536, 'x');
            while (f.write(block) == block.size()) {
            }
        }
        QCOMPARE(freeBytes(volume.mountPoint()), 0);

        RecordingDisplay display;
        TOblivoWiper worker(display, targetFor(volume.mountPoint(), DriveType::Fixed),
                            0, MethodCaption(0));
        runToEnd(worker);

        QCOMPARE(worker.outcome(), TOblivoWiper::Outcome::Completed);
        // The file system is asked even so: it refuses the first write.
        QVERIFY(worker.filesCreated() <= 1);
        QCOMPARE(worker.BytesWritten, 0);
        QCOMPARE(display.lines.size(), 4);
        checkEndedCleanly(display, volume.mountPoint());
    }

    void linksAreNotFollowed()
    {
        const ScratchOptions options = tmpfs(8 << 20);
        OBLIVO_REQUIRE_SCRATCH(options);
        QTemporaryDir outside;
        const QByteArray precious = "precious data outside the volume\n";
        QVERIFY(writeFile(outside.filePath(QStringLiteral("tmp0001")), precious));
        QVERIFY(writeFile(outside.filePath(QStringLiteral("target.txt")), precious));

        {
            // "$oblivo" is a link to a directory elsewhere: nothing there is touched.
            ScratchVolume volume(options);
            QVERIFY2(volume.ok(), qPrintable(volume.error()));
            const QString link = volume.mountPoint() + QStringLiteral("/$oblivo");
            QVERIFY(QFile::link(outside.path(), link));
            RecordingDisplay display;
            TOblivoWiper worker(display, targetFor(volume.mountPoint(), DriveType::Fixed),
                                0, MethodCaption(0));
            runToEnd(worker);
            QCOMPARE(worker.outcome(), TOblivoWiper::Outcome::Failed);
            QCOMPARE(QFile(outside.filePath(QStringLiteral("tmp0001"))).size(), precious.size());
            QCOMPARE(hashOf(outside.filePath(QStringLiteral("tmp0001"))), hashOf(outside.filePath(QStringLiteral("target.txt"))));
            QVERIFY(QFileInfo(link).isSymLink());
            QVERIFY(display.lines.size() >= 3);
            const auto failure = display.lines.last();
            QCOMPARE(failure.icon, 1);
            QVERIFY2(failure.text.contains(QStringLiteral("T:\\$oblivo")), qPrintable(failure.text));
            QVERIFY(!display.running && display.startVisible && !display.stopVisible);
        }
        {
            // "$oblivo/tmp0001" is a link to a file elsewhere: the link goes, the file stays.
            ScratchVolume volume(options);
            QVERIFY2(volume.ok(), qPrintable(volume.error()));
            QVERIFY(QDir(volume.mountPoint()).mkdir(QStringLiteral("$oblivo")));
            QVERIFY(QFile::link(outside.filePath(QStringLiteral("target.txt")),
                                volume.mountPoint() + QStringLiteral("/$oblivo/tmp0001")));
            RecordingDisplay display;
            TOblivoWiper worker(display, targetFor(volume.mountPoint(), DriveType::Fixed),
                                0, MethodCaption(0));
            runToEnd(worker);
            QCOMPARE(worker.outcome(), TOblivoWiper::Outcome::Completed);
            QVERIFY(worker.BytesWritten > 0);
            QCOMPARE(hashOf(outside.filePath(QStringLiteral("target.txt"))), hashOf(outside.filePath(QStringLiteral("tmp0001"))));
            checkEndedCleanly(display, volume.mountPoint());
        }
    }

    // How a fill ends: finished, stopped by the user inside a window of a 35-pass method,
    // or failed by the disk; only a finished one says "Completed." and shows 100 %.
    void endings_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("method");
        QTest::newRow("finished") << "finished" << 0;
        QTest::newRow("stopped") << "stopped" << 6;
        QTest::newRow("failed") << "failed" << 3;
    }

    void endings()
    {
        QFETCH(QString, ending);
        QFETCH(int, method);
        const ScratchOptions options = tmpfs(48 << 20);
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        FailingOps failing(3 << 20);
        RecordingDisplay display;
        TOblivoWiper worker(display, targetFor(volume.mountPoint(), DriveType::Fixed), method, MethodCaption(method));
        if (ending == QLatin1String("failed"))
            worker.setFileOps(failing);
        worker.setRestorePauseMs(0);
        worker.start();
        if (ending == QLatin1String("stopped")) {
            QTRY_VERIFY_WITH_TIMEOUT(display.running || worker.isFinished(), 20000);
            QTest::qWait(300);
            display.stop = true;
        }
        QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), 300000);

        const QStringList t = display.texts();
        if (ending == QLatin1String("finished")) {
            QCOMPARE(worker.outcome(), TOblivoWiper::Outcome::Completed);
            QCOMPARE(display.pos, 100);
            checkEndedCleanly(display, volume.mountPoint());
        } else if (ending == QLatin1String("stopped")) {
            QCOMPARE(worker.outcome(), TOblivoWiper::Outcome::Cancelled);
            QCOMPARE(display.pos, 0);
            QCOMPARE(t[t.size() - 2], QStringLiteral("Overwritten before the stop: %1 of free space, 35 of 35 passes.")
                                          .arg(FormatByteSize(worker.BytesWritten)));
            QVERIFY(!display.status.startsWith(QStringLiteral("  Completed:  ") + FormatByteSize(worker.TotalSize) + QStringLiteral(" of ")));
            checkEndedCleanly(display, volume.mountPoint(), QStringLiteral("Stopped."));
        } else {
            QCOMPARE(worker.outcome(), TOblivoWiper::Outcome::Failed);
            QCOMPARE(display.lines.last().icon, 1);
            QCOMPARE(display.pos, 0);
            QVERIFY(!t.contains(QStringLiteral("Completed.")));
            QVERIFY(!display.statusHistory.contains(QStringLiteral("  Completed:  ") + FormatByteSize(worker.TotalSize)
                                                    + QStringLiteral(" of ") + FormatByteSize(worker.TotalSize)));
            checkEndedCleanly(display, volume.mountPoint(),
                              QStringLiteral("Write error on T:\\$oblivo\\tmp0001: ") + QString::fromLocal8Bit(strerror(EIO)));
        }
        QCOMPARE(worker.BytesWritten % kChunkSize, 0);
    }

    // A file system that says it has less free space than it has is filled all the
    // same: the fill goes on until the file system refuses a write.
    void misreportedFreeSpace_data()
    {
        QTest::addColumn<int>("divisor");
        QTest::newRow("a tenth reported") << 10;
        QTest::newRow("nothing reported") << 0;
    }

    void misreportedFreeSpace()
    {
        QFETCH(int, divisor);
        ScratchOptions options;
        options.fs = ScratchFs::Ext4;
        options.size = 24 << 20;
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        QByteArray gone;
        while (gone.size() < (4 << 20))
            gone += kMarker + QByteArray::number(gone.size()) + '\n';
        QVERIFY(writeFile(volume.mountPoint() + QStringLiteral("/gone.bin"), gone));
        ::sync();
        QVERIFY(QFile::remove(volume.mountPoint() + QStringLiteral("/gone.bin")));
        ::sync();
        const int64_t freeBefore = freeBytes(volume.mountPoint());

        MisreportingOps lying(divisor);
        RecordingDisplay display;
        TOblivoWiper worker(display, targetFor(volume.mountPoint(), DriveType::Fixed), 0, MethodCaption(0));
        worker.setFileOps(lying);
        runToEnd(worker);

        QCOMPARE(worker.outcome(), TOblivoWiper::Outcome::Completed);
        QVERIFY2(worker.BytesWritten >= freeBefore * 9 / 10,
                 qPrintable(QStringLiteral("filled %1 of %2 free").arg(worker.BytesWritten).arg(freeBefore)));
        checkEndedCleanly(display, volume.mountPoint());
        QVERIFY(volume.unmount());
        QVERIFY2(!imageContains(volume.image(), kMarker), "deleted content is still on the volume");
    }

    // Another volume mounted where the chosen one was, between the choice and the fill:
    // nothing is written to it.
    void anotherVolumeInItsPlace()
    {
        ScratchOptions options;
        options.fs = ScratchFs::Ext4;
        options.size = 16 << 20;
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume chosen(options);
        QVERIFY2(chosen.ok(), qPrintable(chosen.error()));
        ScratchOptions otherOptions = options;
        otherOptions.mount = false;
        ScratchVolume other(otherOptions);
        QVERIFY2(other.ok(), qPrintable(other.error()));

        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(chosen.mountPoint()).constData(), &st), 0);
        WipeTarget target = targetFor(chosen.mountPoint(), DriveType::Fixed);
        target.rootPath = QStringLiteral("E:\\");
        target.deviceNumber = quint64(st.st_dev);
        target.identityText = QStringLiteral("CHOSEN, 16 MB, ") + chosen.device();

        QVERIFY(chosen.unmount());
        QCOMPARE(ScratchVolume::run(QStringLiteral("mount"), {other.device(), chosen.mountPoint()}), 0);
        QVERIFY(writeFile(chosen.mountPoint() + QStringLiteral("/other.txt"), "the other volume's file\n"));
        // Its own leftovers are not ours to remove either.
        QVERIFY(QDir(chosen.mountPoint()).mkdir(QStringLiteral("$oblivo")));
        QVERIFY(writeFile(chosen.mountPoint() + QStringLiteral("/$oblivo/tmp0001"), "left by another wipe\n"));
        // A deleted file of the other volume: a fill there would overwrite it.
        QVERIFY(writeFile(chosen.mountPoint() + QStringLiteral("/deleted.bin"), kMarker.repeated(20000)));
        ::sync();
        QVERIFY(QFile::remove(chosen.mountPoint() + QStringLiteral("/deleted.bin")));
        ::sync();
        const QByteArray otherBefore = volumeChecksum(chosen.mountPoint());
        RecordingDisplay display;
        TOblivoWiper worker(display, target, 0, MethodCaption(0));
        runToEnd(worker);
        ::sync();
        const QByteArray otherAfter = volumeChecksum(chosen.mountPoint());
        QCOMPARE(ScratchVolume::run(QStringLiteral("umount"), {chosen.mountPoint()}), 0);

        QCOMPARE(worker.outcome(), TOblivoWiper::Outcome::Failed);
        QCOMPARE(worker.filesCreated(), 0);
        QCOMPARE(display.lines.last().text,
                 QStringLiteral("Drive E: is no longer the volume you chose (CHOSEN, 16 MB, %1): nothing was written.")
                     .arg(chosen.device()));
        QCOMPARE(display.lines.last().icon, 1);
        QCOMPARE(otherAfter, otherBefore);
        QVERIFY(imageContains(other.image(), kMarker));
    }

    // The fill writes no settings on Linux, so a settings location that cannot be
    // written does not keep it from running, and nothing lands in the user's settings.
    void settingsAreLeftAlone()
    {
        const ScratchOptions options = tmpfs(8 << 20);
        OBLIVO_REQUIRE_SCRATCH(options);
        ScratchVolume volume(options);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        for (const bool blocked : {false, true}) {
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("registry.conf"));
            if (blocked) // a directory where the file should be: no write can succeed, not even as root
                QVERIFY(QDir().mkdir(file));
            setUserRegistryFile(file);
            RecordingDisplay display;
            TOblivoWiper worker(display, targetFor(volume.mountPoint(), DriveType::Removable), 0, MethodCaption(0));
            runToEnd(worker);
            setUserRegistryFile(m_settingsDir.filePath(QStringLiteral("registry.conf")));

            QCOMPARE(worker.outcome(), TOblivoWiper::Outcome::Completed);
            QVERIFY(worker.BytesWritten > 0);
            for (const auto &line : display.lines)
                QCOMPARE(line.icon, 0);
            QCOMPARE(QFileInfo(file).isDir(), blocked);
            QCOMPARE(QFileInfo::exists(file), blocked);
            checkEndedCleanly(display, volume.mountPoint());
        }
    }

    void ansiPath()
    {
        QCOMPARE(ToAnsiPath(QStringLiteral("/media/USB STICK")), QByteArray("/media/USB STICK"));
        // A lone surrogate has no 8-bit form.
        try {
            ToAnsiPath(QString(QChar(0xD800)));
            QFAIL("no error");
        } catch (const WipeError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Conversion from string to PAnsiChar failed!"));
        }
    }

    void divisorsAndNames_data()
    {
        QTest::addColumn<qint64>("totalSize");
        QTest::addColumn<bool>("removable");
        QTest::addColumn<int>("divisor");
        QTest::addColumn<qint64>("interval");
        QTest::newRow("8e9 fixed") << qint64(8000000000) << false << 10240 << qint64(52428800);
        QTest::newRow("1e9 fixed") << qint64(1000000000) << false << 1024 << qint64(52428800);
        QTest::newRow("1e9+1 removable") << qint64(1000000001) << true << 10240 << qint64(5242880);
        QTest::newRow("3 MiB removable") << qint64(3 << 20) << true << 1 << qint64(1024);
        QTest::newRow("5 MiB removable") << qint64(5 << 20) << true << 1024 << qint64(5242880);
        QTest::newRow("3 MiB fixed") << qint64(3 << 20) << false << 1 << qint64(52428800);
    }

    void divisorsAndNames()
    {
        QFETCH(qint64, totalSize);
        QFETCH(bool, removable);
        QFETCH(int, divisor);
        QFETCH(qint64, interval);
        QCOMPARE(TOblivoWiper::progressDivisorFor(totalSize), divisor);
        QCOMPARE(TOblivoWiper::reportIntervalFor(removable, divisor), interval);
        QCOMPARE(TOblivoWiper::tempFileName(1), QStringLiteral("tmp0001"));
        QCOMPARE(TOblivoWiper::tempFileName(9999), QStringLiteral("tmp9999"));
        QCOMPARE(TOblivoWiper::tempFileName(10000), QStringLiteral("tmp10000"));
    }
};

QTEST_GUILESS_MAIN(TestWiper)
#include "test_wiper.moc"
