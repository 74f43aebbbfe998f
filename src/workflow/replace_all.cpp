/*
 * Copies each stretch before a match, then the replacement, and resumes the search just past the
 * match, so inserted text is never searched again.
 */
#include "workflow/replace_all.h"

namespace oblivo {

QString replaceAll(const QString &source, const QString &find, const QString &replacement)
{
    if (find.isEmpty())
        return source;
    QString result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = source.indexOf(find, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        result += QStringView(source).mid(from, at - from);
        result += replacement;
        from = at + find.size();
    }
    result += QStringView(source).mid(from);
    return result;
}

} // namespace oblivo
