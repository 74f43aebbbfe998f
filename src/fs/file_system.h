#pragma once
// The file systems the formatter makes: their names, label rules and mkfs command lines.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace oblivo::fs {

enum class FileSystem { Ntfs, Fat, Fat32, Exfat };
// Every file system the formatter makes, in the order the wizard offers them.
inline constexpr FileSystem kFormattableFileSystems[] = {FileSystem::Ntfs, FileSystem::Fat, FileSystem::Fat32,
                                                         FileSystem::Exfat};

QString fileSystemName(FileSystem fs); // "NTFS", "FAT", "FAT32", "exFAT"
// The names of kFormattableFileSystems, in order.
QStringList fileSystemNames();
// The file system a name stands for, in any letter case; nothing for an unknown name.
std::optional<FileSystem> fileSystemFromName(const QString &name);

// The label as the file system stores it (FAT labels in upper case), or an empty
// result and a reason when the file system does not allow it.
struct LabelCheck {
    bool ok = false;
    QString label;
    QString reason;
};
LabelCheck checkLabel(FileSystem fs, const QString &label);

// The longest label the file system takes.
int maxLabelLength(FileSystem fs);

// Whether an entered label names the current label of a volume whose file system the
// prober calls probedType (ntfs, exfat, vfat, ext4, ...). Letter case does not count,
// in full Unicode upper-casing ("straße" and "STRASSE" match), nor do the blanks FAT
// pads its labels with.
bool labelsMatch(const QString &probedType, const QString &entered, const QString &current);

// The system tool that makes fs and its arguments for device (the last argument). The
// label is passed attached to its option, so no label is ever read as an option.
struct MkfsCommand {
    QString tool; // a name, looked up in the system directories
    QStringList args;
};
MkfsCommand mkfsCommand(FileSystem fs, int64_t volumeSize, const QString &label, const QString &device);

namespace ntfs {
LabelCheck checkLabel(const QString &label);
MkfsCommand mkfs(const QString &label);
}
namespace fat {
LabelCheck checkLabel(const QString &label);
MkfsCommand mkfs(bool fat32, int64_t volumeSize, const QString &label);
}
namespace exfat {
LabelCheck checkLabel(const QString &label);
MkfsCommand mkfs(const QString &label);
}

} // namespace oblivo::fs
