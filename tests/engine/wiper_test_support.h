/*
 * Helpers shared by the fill worker's tests: readers that inspect a block device's write counter,
 * a file's hash, a volume's free space or a disk image's bytes, builders for scratch options and
 * wipe targets, and a finishing check on the recording display. ForwardingOps passes every file
 * operation to systemWipeFileOps(), so FailingOps and MisreportingOps each override one call and
 * inherit the rest. runToEnd starts a FreeSpaceWiper and waits for it, after which
 * checkEndedCleanly can inspect what the display recorded.
 */
#pragma once
// Shared by the fill worker's tests: volumes, checks and file-operation seams.
#include "base/byte_size.h"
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

Q_DECLARE_METATYPE(oblivo::test::ScratchFs)

namespace oblivo::test {


// A fixed byte string that imageContains can search for in a volume image.
inline const QByteArray kMarker = "OBLIVO-DELETED-CONTENT-MARKER:";

inline qint64 sectorsWritten(const QString &device)
{
    // For "/dev/loop0" the file name is "loop0", which gives the path /sys/block/loop0/stat.
    QFile f(QStringLiteral("/sys/block/%1/stat").arg(QFileInfo(device).fileName()));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const auto fields = QString::fromLatin1(f.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Field 6 of the kernel's block stat line counts sectors written; -1 means the file could not
    // be read or had fewer than seven fields.
    return fields.size() > 6 ? fields[6].toLongLong() : -1;
}

inline QByteArray hashOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush();
}

inline int64_t freeBytes(const QString &mountPoint)
{
    struct statvfs st {};
    ::statvfs(QFile::encodeName(mountPoint).constData(), &st);
    // f_bfree counts every free block, including those reserved for root; 1000 free blocks of 4096
    // bytes give 4096000.
    return int64_t(st.f_bfree) * int64_t(st.f_frsize);
}

inline bool imageContains(const QString &image, const QByteArray &needle)
{
    QFile f(image);
    // An image that cannot be opened counts as holding the needle, so a check for absence fails
    // instead of passing.
    if (!f.open(QIODevice::ReadOnly))
        return true;
    // Reads go in 8 MiB chunks, so a large image is never held in memory at once.
    const qint64 block = 8 << 20;
    QByteArray carry;
    while (!f.atEnd()) {
        const QByteArray data = carry + f.read(block);
        if (data.contains(needle))
            return true;
        // The last needle.size() bytes are kept and put before the next chunk, so a match that
        // straddles two chunks is still found.
        carry = data.right(needle.size());
    }
    return false;
}

// What a mounted volume holds: every name with its content, and its free blocks and inodes.
inline QByteArray volumeChecksum(const QString &mountPoint)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    QDirIterator it(mountPoint, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    QStringList names;
    while (it.hasNext())
        names << it.next();
    // Sorting makes the hash independent of the order in which the directory iterator returns
    // entries.
    names.sort();
    for (const QString &name : names) {
        h.addData(name.toUtf8());
        h.addData(hashOf(name));
    }
    struct statvfs st {};
    ::statvfs(QFile::encodeName(mountPoint).constData(), &st);
    // The free block and inode counts are hashed as well, so a change in allocation alters the
    // checksum even when names and contents stay the same.
    h.addData(QByteArray::number(qulonglong(st.f_bfree)) + ' ' + QByteArray::number(qulonglong(st.f_ffree)));
    return h.result();
}

inline ScratchOptions tmpfs(int64_t size)
{
    ScratchOptions o;
    o.fs = ScratchFs::Tmpfs;
    o.size = size;
    return o;
}

inline WipeTarget targetFor(const QString &mountPoint, DriveType type)
{
    WipeTarget t;
    // Only mountPoint names a real directory here; rootPath is a fixed drive-style string.
    t.rootPath = QStringLiteral("T:\\");
    t.mountPoint = mountPoint;
    t.type = type;
    return t;
}

inline void runToEnd(FreeSpaceWiper &worker)
{
    // A zero restore pause keeps the run from waiting between steps.
    worker.setRestorePauseMs(0);
    worker.start();
    // The macro keeps the event loop running while it polls, for up to 300000 ms (five minutes).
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
    // Each override above forwards to this object, so a subclass changes only the call it
    // overrides.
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
        // The length is clamped to the remaining budget: with 100 bytes left and len 4096, 100
        // bytes are written, the budget drops to 0, and the next call returns -EIO.
        len = std::min(len, m_budget);
        const int64_t n = sys().writeRepeated(f, c, cs, off, len);
        // Only a positive count is subtracted, so an error result never raises the budget.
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
        // A divisor of 4 turns 1000 available bytes into 250; a divisor of 0 reports no free space
        // at all.
        s.available = m_divisor ? s.available / m_divisor : 0;
        s.totalFree = m_divisor ? s.totalFree / m_divisor : 0;
        return true;
    }

private:
    int m_divisor;
};


// The worker's ending: temporary files gone, buttons back, the elapsed time logged once
// and lastLine last.
inline void checkEndedCleanly(const RecordingDisplay &display, const QString &mountPoint,
                       const QString &lastLine = QStringLiteral("Completed."))
{
    // The worker's temporary directory, "$oblivo" under the mount point, must be gone.
    QVERIFY(!QFileInfo::exists(mountPoint + QStringLiteral("/$oblivo")));
    QVERIFY(!display.running);
    QVERIFY(display.startVisible);
    QVERIFY(!display.stopVisible);
    QVERIFY(display.verifyEnabled && display.refreshEnabled && display.optionsEnabled);
    const QStringList t = display.texts();
    QVERIFY(t.size() >= 2);
    // The elapsed time must appear in exactly one line.
    QVERIFY(t.filter(QStringLiteral("Elapsed Time: ")).size() == 1);
    QCOMPARE(t.last(), lastLine);
}

} // namespace oblivo::test
