#pragma once
// The console formatter's command line and the label rules of each file system.
#include "fs/file_system.h"

#include <QString>
#include <QStringList>

namespace oblivo::formatter {

// The file systems and their label rules live with each file system.
using fs::FileSystem;
using fs::fileSystemName;
using fs::LabelCheck;
using fs::checkLabel;
using fs::maxLabelLength;
using fs::labelsMatch;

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


} // namespace oblivo::formatter
