#pragma once
#include <QString>

namespace oblivo {

// Case-sensitive replacement of every occurrence of find, left to right; the inserted
// text is never searched again. An empty find leaves source unchanged.
QString ReplaceAll(const QString &source, const QString &find, const QString &replacement);

// The string component of the main window; it only offers ReplaceAll.
class TSplStr {
public:
    static QString ReplaceAll(const QString &source, const QString &find, const QString &replacement)
    {
        return oblivo::ReplaceAll(source, find, replacement);
    }
};

} // namespace oblivo
