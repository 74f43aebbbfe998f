#pragma once
#include <QString>

namespace oblivo {

// Case-sensitive replacement of every occurrence of find, left to right; the inserted
// text is never searched again. An empty find leaves source unchanged.
QString replaceAll(const QString &source, const QString &find, const QString &replacement);

} // namespace oblivo
