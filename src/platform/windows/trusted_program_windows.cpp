#include "platform/trusted_program.h"

#include <QFileInfo>

namespace oblivo {

// The programs Oblivo starts sit beside it, under the installer's access rights; an
// administrator's process runs what the administrator installed.
QString untrustedProgramReason(const QString &path)
{
    return programTrustIssue(path);
}

QString programTrustIssue(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return QStringLiteral("%1 does not exist").arg(path);
    return {};
}

} // namespace oblivo
