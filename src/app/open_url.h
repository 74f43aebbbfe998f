#pragma once
// Opens a page, a local file or a "mailto:" address in the desktop's default program.
// Tests replace the opener.
#include <QUrl>
#include <functional>

class QWidget;

namespace oblivo {

// False when no program could be started for it.
bool openExternal(const QUrl &url);
// Opens url, and says so in a message box over parent when nothing could show it.
void openExternalOrExplain(QWidget *parent, const QUrl &url);

using UrlOpener = std::function<bool(const QUrl &)>;
UrlOpener setUrlOpener(UrlOpener opener);

} // namespace oblivo
