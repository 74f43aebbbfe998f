#pragma once
// One seam for every modal question, refusal and error box, so that tests can
// answer them without a box blocking the run.
#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace oblivo {

struct AskRequest {
    QMessageBox::Icon icon = QMessageBox::Question;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QString informativeText; // a second paragraph under text
};

class Ask {
public:
    using Handler = std::function<QMessageBox::StandardButton(QWidget *parent, const AskRequest &)>;

    // Shows the box (or hands it to the installed handler) and returns the button pressed.
    static QMessageBox::StandardButton show(QWidget *parent, const AskRequest &request);

    // Yes/No question; true for Yes.
    static bool question(QWidget *parent, const QString &title, const QString &text);
    static void information(QWidget *parent, const QString &title, const QString &text);
    static void warning(QWidget *parent, const QString &title, const QString &text);
    static void error(QWidget *parent, const QString &title, const QString &text);

    // Replaces the real boxes (tests); an empty handler restores them. Returns the previous one.
    static Handler setHandler(Handler handler);
};

} // namespace oblivo
