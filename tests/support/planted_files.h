#pragma once
// Files with recognisable contents and names, written to a volume and deleted again, and
// a search of the raw image for anything of them (ASCII and UTF-16).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace oblivo::test {

struct PlantedFiles {
    QString marker; // appears in every name and every content

    // Small files (kept inside the file system's own records on NTFS) and large ones,
    // some in a subdirectory; returns false when a write fails.
    bool write(const QString &root, int smallFiles = 40, int largeFiles = 2) const
    {
        QDir(root).mkpath(QStringLiteral("sub"));
        for (int i = 0; i < smallFiles; ++i) {
            QFile f(QStringLiteral("%1/%2%3name%4.txt").arg(root, i % 2 ? QStringLiteral("sub/") : QString(), marker).arg(i));
            if (!f.open(QIODevice::WriteOnly))
                return false;
            f.write(QStringLiteral("%1 small content %2 ").arg(marker).arg(i).toLatin1().repeated(3));
        }
        for (int i = 0; i < largeFiles; ++i) {
            QFile f(QStringLiteral("%1/%2big%3.bin").arg(root, marker).arg(i));
            if (!f.open(QIODevice::WriteOnly))
                return false;
            const QByteArray line = QStringLiteral("%1 large content %2\n").arg(marker).arg(i).toLatin1();
            QByteArray block;
            while (block.size() < (1 << 20))
                block += line;
            for (int mb = 0; mb < 2; ++mb)
                if (f.write(block) != block.size())
                    return false;
        }
        return true;
    }

    bool remove(const QString &root) const
    {
        bool ok = true;
        for (const QString &dir : {root, root + QStringLiteral("/sub")}) {
            const QStringList names = QDir(dir).entryList(QDir::Files);
            for (const QString &n : names)
                if (n.contains(marker))
                    ok = QFile::remove(dir + QLatin1Char('/') + n) && ok;
        }
        return QDir(root).rmdir(QStringLiteral("sub")) && ok;
    }

    // Offsets in the raw image where the marker still stands, in ASCII or UTF-16LE.
    QStringList tracesIn(const QString &image) const
    {
        QStringList found;
        QFile f(image);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("cannot read %1").arg(image)};
        const QByteArray ascii = marker.toLatin1();
        QByteArray utf16;
        for (QChar c : marker)
            utf16 += QByteArray(1, char(c.unicode())) + QByteArray(1, '\0');
        const qint64 chunk = 8 << 20, overlap = utf16.size();
        for (qint64 pos = 0; pos < f.size(); pos += chunk) {
            f.seek(pos);
            const QByteArray data = f.read(chunk + overlap);
            for (const QByteArray &needle : {ascii, utf16}) {
                qsizetype at = data.indexOf(needle);
                if (at >= 0 && at < chunk)
                    found << QStringLiteral("%1 at %2").arg(needle == ascii ? "ASCII" : "UTF-16").arg(pos + at);
            }
        }
        return found;
    }
};

// Writes zeros into one file until the volume is full, then removes it: the plain fill
// (the product's fill worker has its own tests).
inline qint64 fillWithZeros(const QString &root)
{
    const QString path = root + QStringLiteral("/zerofill.bin");
    qint64 written = 0;
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return -1;
        const QByteArray block(1 << 20, '\0');
        for (;;) {
            const qint64 w = f.write(block);
            if (w <= 0)
                break;
            written += w;
        }
        // The last partial megabyte.
        const QByteArray small(4096, '\0');
        while (f.write(small) > 0)
            written += small.size();
        f.flush();
    }
    QFile::remove(path);
    return written;
}

} // namespace oblivo::test
