#include "fs/file_system.h"

namespace oblivo::fs::ntfs {

LabelCheck checkLabel(const QString &label)
{
    LabelCheck c;
    if (label.size() > 32) {
        c.reason = QStringLiteral("NTFS labels have at most 32 characters");
        return c;
    }
    c.label = label;
    c.ok = true;
    return c;
}

MkfsCommand mkfs(const QString &label)
{
    // Quick in the tool's sense: the zeroing, when asked for, is done already.
    MkfsCommand c{QStringLiteral("mkntfs"), {QStringLiteral("-Q"), QStringLiteral("-F")}};
    if (!label.isEmpty())
        c.args << QStringLiteral("--label=") + label;
    return c;
}

} // namespace oblivo::fs::ntfs
