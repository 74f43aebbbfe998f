#include "app/open_url.h"

#include <QDesktopServices>

namespace oblivo {

namespace {
UrlOpener &installed()
{
    static UrlOpener opener;
    return opener;
}
} // namespace

void openExternal(const QUrl &url)
{
    if (const auto &opener = installed()) {
        opener(url);
        return;
    }
    QDesktopServices::openUrl(url);
}

UrlOpener setUrlOpener(UrlOpener opener)
{
    return std::exchange(installed(), std::move(opener));
}

} // namespace oblivo
