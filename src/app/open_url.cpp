/*
 * Opens URLs through a replaceable opener. A process-wide UrlOpener, empty at first, takes the
 * place of QDesktopServices once one is installed. When opening fails, the user gets a warning
 * that names the kind of program that could not be started.
 */
#include "app/open_url.h"

#include "ui/ask.h"

#include <QDesktopServices>

namespace oblivo {

namespace {
UrlOpener &installed()
{
    static UrlOpener opener;
    return opener;
}
} // namespace

bool openExternal(const QUrl &url)
{
    // An installed opener decides alone, and its result is passed straight through.
    if (const auto &opener = installed())
        return opener(url);
    return QDesktopServices::openUrl(url);
}

void openExternalOrExplain(QWidget *parent, const QUrl &url)
{
    if (openExternal(url))
        return;
    const QString what = url.isLocalFile() ? url.toLocalFile() : url.toString();
    // Any URL that is not a local file counts as a page, as does a local .html or .htm file; this
    // choice only picks the wording of the warning.
    const bool page = !url.isLocalFile() || what.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)
        || what.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive);
    const QString program = url.scheme() == QLatin1String("mailto") ? QStringLiteral("e-mail program")
                            : page                                  ? QStringLiteral("web browser")
                                                                    : QStringLiteral("program");
    Ask::warning(parent, QStringLiteral("Oblivo"),
                 QStringLiteral("No %1 could be started to show %2.").arg(program, what));
}

UrlOpener setUrlOpener(UrlOpener opener)
{
    // Returns the previous opener so a caller can put it back; installing an empty opener returns
    // to the desktop default.
    return std::exchange(installed(), std::move(opener));
}

} // namespace oblivo
