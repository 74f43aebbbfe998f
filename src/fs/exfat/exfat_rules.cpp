/*
 * Checks exFAT labels and builds the mkfs.exfat command line; a label is refused when it is longer
 * than 11 characters or holds a forbidden character, and otherwise is kept in its own letter case.
 */
#include "fs/file_system.h"

namespace oblivo::fs::exfat {

LabelCheck checkLabel(const QString &label)
{
    LabelCheck c;
    if (label.size() > 11) {
        c.reason = QStringLiteral("exFAT labels have at most 11 characters");
        return c;
    }
    for (QChar ch : label) {
        if (QStringLiteral("\"*/:<>?\\|").contains(ch)) {
            c.reason = QStringLiteral("the character %1 is not allowed").arg(ch);
            return c;
        }
    }
    c.label = label;
    c.ok = true;
    return c;
}

MkfsCommand mkfs(const QString &label)
{
    MkfsCommand c{QStringLiteral("mkfs.exfat"), {}};
    // An empty label adds no option; any other label is joined to its option as a single argument.
    if (!label.isEmpty())
        c.args << QStringLiteral("--volume-label=") + label;
    return c;
}

} // namespace oblivo::fs::exfat
