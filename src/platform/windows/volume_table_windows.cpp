// The drive table on Windows: the system's own letters. A volume's identity is its
// volume GUID path, which stays with the volume whatever letter it has.
#include "platform/volume_table.h"

#include <QDir>

#include <windows.h>

namespace oblivo {

namespace {

QString fromWide(const wchar_t *text)
{
    return QString::fromWCharArray(text);
}

// The names the rest of the program uses for probed file systems.
QString probedName(const QString &systemName)
{
    const QString lower = systemName.toLower();
    if (lower == QLatin1String("fat") || lower == QLatin1String("fat12") || lower == QLatin1String("fat16")
        || lower == QLatin1String("fat32"))
        return QStringLiteral("vfat");
    return lower;
}

QChar systemDriveLetter()
{
    wchar_t windowsDir[MAX_PATH] = {};
    const UINT n = GetSystemWindowsDirectoryW(windowsDir, MAX_PATH);
    return n >= 2 && windowsDir[1] == L':' ? QChar(windowsDir[0]).toUpper() : QChar(u'C');
}

} // namespace

QString unescapeMountField(const QString &field)
{
    // No mount table text on Windows; the names come from the system as they are.
    return field;
}

QString mountPointOf(const QString &path, const QString &)
{
    wchar_t volumePath[MAX_PATH] = {};
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    if (!GetVolumePathNameW(native.c_str(), volumePath, MAX_PATH))
        return {};
    return QDir::fromNativeSeparators(fromWide(volumePath));
}

VolumeTable VolumeTable::live()
{
    VolumeTable table;
    // Drives without media must not raise "insert a disk" boxes.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const QChar systemLetter = systemDriveLetter();
    wchar_t roots[26 * 4 + 1] = {};
    const DWORD length = GetLogicalDriveStringsW(DWORD(std::size(roots) - 1), roots);
    for (const wchar_t *root = roots; length > 0 && *root; root += wcslen(root) + 1) {
        const QChar letter = QChar(root[0]).toUpper();
        if (letter < QLatin1Char('A') || letter > QLatin1Char('Z'))
            continue;
        Volume v;
        v.letter = letter;
        v.type = DriveType(GetDriveTypeW(root));
        v.mountPoint = fromWide(root);
        wchar_t guidPath[MAX_PATH] = {};
        if (GetVolumeNameForVolumeMountPointW(root, guidPath, MAX_PATH)) {
            // \\?\Volume{...}\ without the last backslash opens the volume itself.
            QString guid = fromWide(guidPath);
            if (guid.endsWith(QLatin1Char('\\')))
                guid.chop(1);
            v.device = guid;
        }
        // The volume GUID path is what the letter names and what is checked before a write.
        v.identity = v.device.isEmpty() ? QStringLiteral("dev:") + v.mountPoint : QStringLiteral("guid:") + v.device;
        wchar_t label[MAX_PATH + 1] = {}, fsName[MAX_PATH + 1] = {};
        DWORD serial = 0, maxComponent = 0, flags = 0;
        if (GetVolumeInformationW(root, label, MAX_PATH, &serial, &maxComponent, &flags, fsName, MAX_PATH)) {
            v.label = fromWide(label);
            v.fsType = fromWide(fsName);
            v.fsName = probedName(v.fsType);
            v.fsDisplayName = displayFileSystemName(v.fsName);
            // The serial number is what a file handle on the volume reports as its device.
            v.deviceNumber = serial;
            v.mountDeviceNumber = serial;
            v.uuid = QStringLiteral("%1-%2").arg(serial >> 16, 4, 16, QLatin1Char('0')).arg(serial & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
        }
        ULARGE_INTEGER available{}, total{}, totalFree{};
        if (GetDiskFreeSpaceExW(root, &available, &total, &totalFree))
            v.size = int64_t(total.QuadPart);
        v.deviceSize = v.size;
        v.system = letter == systemLetter;
        table.m_volumes.append(v);
    }
    SetErrorMode(oldMode);
    return table;
}

} // namespace oblivo
