#pragma once
// Fills the free space of a mounted test volume with one byte through its file system, in
// files at its root, and deletes them again: free space whose content the test knows.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace oblivo::test {

inline bool fillFreeSpace(const QString &mountPoint, uint8_t value)
{
    // ext4 keeps a few clusters back even from root; let the fill have them, as a wipe must.
    QString reserved;
    for (const QString &line : QString::fromUtf8([] {
             QFile f(QStringLiteral("/proc/self/mountinfo"));
             return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
         }()).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '));
        const qsizetype dash = f.indexOf(QStringLiteral("-"));
        if (f.size() > 4 && f[4] == mountPoint && dash > 0 && dash + 2 < f.size() && f[dash + 1] == QLatin1String("ext4"))
            reserved = QStringLiteral("/sys/fs/ext4/%1/reserved_clusters").arg(QFileInfo(f[dash + 2]).fileName());
    }
    QByteArray oldReserved;
    if (!reserved.isEmpty()) {
        QFile r(reserved);
        if (r.open(QIODevice::ReadWrite)) {
            oldReserved = r.readAll().trimmed();
            r.seek(0);
            r.write("0\n");
        }
    }
    // Blocks freed by earlier deletions become reusable only once the journal commits.
    ::sync();
    const std::vector<char> block(1 << 20, char(value));
    QStringList names;
    bool full = false;
    for (int n = 0; !full && n < 10000; ++n) {
        const QString name = mountPoint + QStringLiteral("/fill%1.bin").arg(n);
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            break;
        names << name;
        // Some drivers refuse a write whole when it does not fit: smaller writes take the rest.
        size_t size = block.size();
        bool flushedAtEnd = false;
        for (int64_t written = 0; written < (16 << 20);) {
            const ssize_t w = ::write(fd, block.data(), size);
            if (w > 0) {
                written += w;
                continue;
            }
            if (size > 512) {
                size /= 2;
                continue;
            }
            // ext4 holds back blocks for writes not yet allocated; once they are on the
            // disk the estimate shrinks and the last blocks can be had.
            if (!flushedAtEnd) {
                flushedAtEnd = true;
                ::fsync(fd);
                size = block.size();
                continue;
            }
            full = true;
            break;
        }
        ::fsync(fd);
        ::close(fd);
    }
    for (const QString &name : names)
        QFile::remove(name);
    ::sync();
    if (!oldReserved.isEmpty()) {
        QFile r(reserved);
        if (r.open(QIODevice::WriteOnly))
            r.write(oldReserved + '\n');
    }
    return full;
}

} // namespace oblivo::test
