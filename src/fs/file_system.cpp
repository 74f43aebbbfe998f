/*
 * Maps FileSystem values to names and dispatches label checks and mkfs command lines to the ntfs,
 * fat and exfat helpers. checkLabel applies one rule shared by every file system before the
 * file-system check. labelsMatch uses the FAT check to upper-case an entered label before
 * comparing.
 */
#include "fs/file_system.h"

namespace oblivo::fs {

QString fileSystemName(FileSystem fs)
{
    switch (fs) {
    case FileSystem::Ntfs: return QStringLiteral("NTFS");
    case FileSystem::Fat: return QStringLiteral("FAT");
    case FileSystem::Fat32: return QStringLiteral("FAT32");
    case FileSystem::Exfat: return QStringLiteral("exFAT");
    }
    // Only reached for a value outside the enumerators, which yields an empty name.
    return {};
}

QStringList fileSystemNames()
{
    QStringList names;
    for (FileSystem fs : kFormattableFileSystems)
        names << fileSystemName(fs);
    return names;
}

std::optional<FileSystem> fileSystemFromName(const QString &name)
{
    // Comparison ignores case, so "fat32" and "Fat32" both give FileSystem::Fat32.
    for (FileSystem fs : kFormattableFileSystems)
        if (name.compare(fileSystemName(fs), Qt::CaseInsensitive) == 0)
            return fs;
    return std::nullopt;
}

int maxLabelLength(FileSystem fs)
{
    return fs == FileSystem::Ntfs ? 32 : 11;
}

LabelCheck checkLabel(FileSystem fs, const QString &label)
{
    // Control characters (below 0x20, and 0x7F) are refused for every file system before its own
    // rules run.
    for (QChar ch : label) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f) {
            LabelCheck c;
            c.reason = QStringLiteral("control characters are not allowed");
            return c;
        }
    }
    switch (fs) {
    case FileSystem::Ntfs: return ntfs::checkLabel(label);
    case FileSystem::Fat:
    case FileSystem::Fat32: return fat::checkLabel(label);
    case FileSystem::Exfat: return exfat::checkLabel(label);
    }
    // A value outside the enumerators gets a default LabelCheck: not ok, with an empty reason.
    return {};
}

bool labelsMatch(const QString &probedType, const QString &entered, const QString &current)
{
    QString a = entered.trimmed(), b = current.trimmed();
    if (probedType == QLatin1String("vfat") || probedType == QLatin1String("msdos")) {
        // FAT stores its labels upper-cased: the entered one is compared in that form.
        const LabelCheck stored = fat::checkLabel(a);
        // A label FAT would refuse stays as entered, so it can still match case-insensitively
        // below.
        if (stored.ok)
            a = stored.label;
    }
    // The second test catches full Unicode upper-casing that a case-insensitive compare misses,
    // such as "ß" against "SS".
    return a.compare(b, Qt::CaseInsensitive) == 0 || a.toUpper() == b.toUpper();
}

MkfsCommand mkfsCommand(FileSystem fs, int64_t volumeSize, const QString &label, const QString &device)
{
    MkfsCommand c;
    switch (fs) {
    case FileSystem::Ntfs: c = ntfs::mkfs(label); break;
    case FileSystem::Fat: c = fat::mkfs(false, volumeSize, label); break;
    case FileSystem::Fat32: c = fat::mkfs(true, volumeSize, label); break;
    case FileSystem::Exfat: c = exfat::mkfs(label); break;
    }
    // The device always comes last, after any label option.
    c.args << device;
    return c;
}

} // namespace oblivo::fs
