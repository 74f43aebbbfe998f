#include "platform/volume_table.h"

#include <QDir>
#include <QFileInfo>

namespace oblivo {

QString driveTypeName(DriveType type)
{
    switch (type) {
    case DriveType::Removable: return QStringLiteral("removable");
    case DriveType::Fixed: return QStringLiteral("fixed");
    case DriveType::Remote: return QStringLiteral("remote");
    case DriveType::CdRom: return QStringLiteral("cdrom");
    case DriveType::RamDisk: return QStringLiteral("ramdisk");
    case DriveType::NoRootDir: return QStringLiteral("noroot");
    case DriveType::Unknown: break;
    }
    return QStringLiteral("unknown");
}

bool naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype i2 = i, j2 = j;
            while (i2 < a.size() && a[i2].isDigit()) ++i2;
            while (j2 < b.size() && b[j2].isDigit()) ++j2;
            QString na = a.mid(i, i2 - i), nb = b.mid(j, j2 - j);
            while (na.size() > 1 && na.startsWith(QLatin1Char('0'))) na.remove(0, 1);
            while (nb.size() > 1 && nb.startsWith(QLatin1Char('0'))) nb.remove(0, 1);
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = i2;
            j = j2;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    return (a.size() - i) < (b.size() - j);
}

const Volume *VolumeTable::byLetter(QChar letter) const
{
    const QChar up = letter.toUpper();
    for (const Volume &v : m_volumes)
        if (v.letter == up)
            return &v;
    return nullptr;
}

const Volume *VolumeTable::byMountPoint(const QString &path) const
{
    const QString clean = QDir::cleanPath(path);
    for (const Volume &v : m_volumes)
        if (v.mountPoint == clean)
            return &v;
    return nullptr;
}

const Volume *VolumeTable::byDevice(const QString &devicePath) const
{
    const QString clean = QDir::cleanPath(devicePath);
    for (const Volume &v : m_volumes)
        if (v.device == clean)
            return &v;
    return nullptr;
}

const Volume *VolumeTable::resolve(const QString &drive) const
{
    QString text = drive.trimmed();
    // "E", "E:", "E:\" and "E:/" name a letter.
    if (!text.isEmpty() && text[0].isLetter() && text[0].unicode() < 128
        && (text.size() == 1
            || (text[1] == QLatin1Char(':')
                && (text.size() == 2
                    || (text.size() == 3 && (text[2] == QLatin1Char('\\') || text[2] == QLatin1Char('/')))))))
        return byLetter(text[0]);
    if (text.startsWith(QLatin1Char('/'))) {
        if (const Volume *v = byMountPoint(text))
            return v;
        if (const Volume *v = byDevice(text))
            return v;
        const QString canonical = QFileInfo(text).canonicalFilePath();
        if (!canonical.isEmpty()) {
            if (const Volume *v = byMountPoint(canonical))
                return v;
            if (const Volume *v = byDevice(canonical))
                return v;
        }
    }
    return nullptr;
}

} // namespace oblivo
