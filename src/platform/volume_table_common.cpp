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

quint64 makeDeviceNumber(quint64 major, quint64 minor)
{
    // The C library's encoding, so that values compare with st_dev and st_rdev.
    return ((major & 0xfffff000ull) << 32) | ((major & 0xfffull) << 8) | ((minor & 0xffffff00ull) << 12)
        | (minor & 0xffull);
}

quint64 deviceMajor(quint64 number)
{
    return ((number >> 32) & 0xfffff000ull) | ((number >> 8) & 0xfffull);
}

quint64 deviceMinor(quint64 number)
{
    return ((number >> 12) & 0xffffff00ull) | (number & 0xffull);
}

QString deviceNumberText(quint64 number)
{
    return QStringLiteral("%1:%2").arg(deviceMajor(number)).arg(deviceMinor(number));
}

QString displayFileSystemName(const QString &probed)
{
    if (probed == QLatin1String("ntfs") || probed == QLatin1String("ntfs3"))
        return QStringLiteral("NTFS");
    if (probed == QLatin1String("exfat"))
        return QStringLiteral("exFAT");
    if (probed == QLatin1String("vfat") || probed == QLatin1String("msdos"))
        return QStringLiteral("FAT");
    return probed.toUpper();
}

QString shortSize(int64_t bytes)
{
    // One decimal, as disk sizes are usually told: "160 MB", "29.8 GB".
    const char *units[] = {"bytes", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1000.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    QString text = unit == 0 ? QString::number(bytes) : QString::number(value, 'f', value < 100 ? 1 : 0);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString DiskInfo::description() const
{
    QStringList parts;
    const QString name = (vendor.trimmed() + QLatin1Char(' ') + model.trimmed()).trimmed();
    if (bus == QLatin1String("loop")) {
        parts << (backingFile.isEmpty() ? QStringLiteral("loop device")
                                        : QStringLiteral("loop device (%1)").arg(backingFile));
    } else {
        if (!name.isEmpty())
            parts << name;
        if (!serial.isEmpty())
            parts << QStringLiteral("serial ") + serial;
        if (!bus.isEmpty())
            parts << bus;
    }
    return parts.join(QStringLiteral(", "));
}

QString Volume::description() const
{
    QStringList facts;
    facts << (fsDisplayName.isEmpty() ? fsName.toUpper() : fsDisplayName);
    const int64_t bytes = deviceSize > 0 ? deviceSize : size;
    if (bytes > 0)
        facts << shortSize(bytes);
    QString text = QStringLiteral("%1: ").arg(letter);
    if (!label.isEmpty())
        text += label + QLatin1Char(' ');
    text += QLatin1Char('(') + facts.join(QStringLiteral(", ")) + QLatin1Char(')');
    const QString diskText = disk.description();
    text += QStringLiteral(" - ") + (diskText.isEmpty() ? QString() : diskText + QStringLiteral(", ")) + device;
    return text;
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
