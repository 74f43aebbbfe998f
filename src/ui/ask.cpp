/*
 * Routes every message box through Ask::show(). When a handler is installed, it receives the
 * request and the parent and returns the button; otherwise a real modal QMessageBox is run. The
 * handler lives in a single function-local static that setHandler() swaps. The convenience calls
 * only build an AskRequest and pass it on.
 */
#include "ui/ask.h"

#include <QApplication>

namespace oblivo {

namespace {
Ask::Handler &installedHandler()
{
    // Constructed on first use and empty until setHandler() installs one.
    static Ask::Handler handler;
    return handler;
}
} // namespace

QMessageBox::StandardButton Ask::show(QWidget *parent, const AskRequest &request)
{
    // A non-empty handler replaces the box entirely.
    if (const auto &handler = installedHandler())
        return handler(parent, request);
    // An empty title falls back to the application's name.
    QMessageBox box(request.icon,
                    request.title.isEmpty() ? QApplication::applicationName() : request.title,
                    request.text, request.buttons, parent);
    if (!request.informativeText.isEmpty())
        box.setInformativeText(request.informativeText);
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool Ask::question(QWidget *parent, const QString &title, const QString &text)
{
    // No is the default button, and any answer other than Yes returns false.
    return show(parent, {QMessageBox::Question, title, text,
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No, {}})
        == QMessageBox::Yes;
}

void Ask::information(QWidget *parent, const QString &title, const QString &text)
{
    show(parent, {QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok, {}});
}

void Ask::warning(QWidget *parent, const QString &title, const QString &text)
{
    show(parent, {QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok, {}});
}

void Ask::error(QWidget *parent, const QString &title, const QString &text)
{
    show(parent, {QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok, {}});
}

Ask::Handler Ask::setHandler(Handler handler)
{
    // The previous handler is returned so a test can put it back afterwards.
    return std::exchange(installedHandler(), std::move(handler));
}

} // namespace oblivo
