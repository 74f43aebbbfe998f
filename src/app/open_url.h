#pragma once
// Opens a web page or "mailto:" address in the desktop's default program; the result
// is ignored. Tests replace the opener.
#include <QUrl>
#include <functional>

namespace oblivo {

void openExternal(const QUrl &url);
using UrlOpener = std::function<void(const QUrl &)>;
UrlOpener setUrlOpener(UrlOpener opener);

} // namespace oblivo
