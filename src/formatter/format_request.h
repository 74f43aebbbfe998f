#pragma once
// The console formatter's command line and the label rules of each file system.
#include <QString>
#include <QStringList>

namespace oblivo::formatter {

enum class FileSystem { Ntfs, Fat, Fat32, Exfat };

QString fileSystemName(FileSystem fs); // "NTFS", "FAT", "FAT32", "exFAT"

struct FormatRequest {
    QChar letter;              // upper case
    FileSystem fs = FileSystem::Ntfs;
    bool labelGiven = false;   // /v: present (possibly empty)
    QString label;
    bool quick = false;        // /q
    bool forceDismount = false; // /x
    bool noPrompt = false;     // /y
};

// Parses "DRIVE /FS:NTFS|FAT|FAT32|exFAT [/v:LABEL] [/q] [/x] [/y]" (options in any
// letter case and order). Returns false with a message for the user on error.
bool parseFormatArguments(const QStringList &args, FormatRequest *request, QString *error);

// The label as the file system stores it (FAT labels in upper case), or an empty
// result and a reason when the file system does not allow it.
struct LabelCheck {
    bool ok = false;
    QString label;
    QString reason;
};
LabelCheck checkLabel(FileSystem fs, const QString &label);

// The longest label the file system takes, as the label prompt announces it.
int maxLabelLength(FileSystem fs);

} // namespace oblivo::formatter
