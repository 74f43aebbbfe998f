/*
 * Decides whether a program file can be trusted when running as root. programTrustIssue walks from
 * the file's canonical path up to "/", requiring every step to be owned by root and not writable
 * by group or others, with sticky directories excepted. untrustedProgramReason runs that walk only
 * when the effective user ID is 0, and otherwise returns an empty string.
 */
#include "platform/trusted_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace oblivo {

QString untrustedProgramReason(const QString &path)
{
    return ::geteuid() == 0 ? programTrustIssue(path) : QString();
}

QString programTrustIssue(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return QStringLiteral("%1 does not exist").arg(path);
    QString current = canonical;
    bool isFile = true;
    while (true) {
        struct stat st {};
        if (::lstat(QFile::encodeName(current).constData(), &st) != 0)
            return QStringLiteral("%1 cannot be examined").arg(current);
        if (st.st_uid != 0)
            return QStringLiteral("%1 is not owned by root").arg(current);
        const bool othersWrite = st.st_mode & (S_IWGRP | S_IWOTH);
        // The sticky exception applies only to directories, so a group-writable file fails even
        // with the sticky bit set.
        const bool sticky = !isFile && (st.st_mode & S_ISVTX);
        if (othersWrite && !sticky)
            return QStringLiteral("%1 is writable by others than root").arg(current);
        if (current == QLatin1String("/"))
            break;
        current = QFileInfo(current).path();
        isFile = false;
    }
    return {};
}

} // namespace oblivo
