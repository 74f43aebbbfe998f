/*
 * Builds a fixed-size dialog with one line edit for a cluster number and OK and Cancel buttons.
 * The caller sets initialCluster before showing it, and showEvent puts that number in the edit.
 * The event filter on the edit accepts on Enter and lets only digits and Backspace be typed, so
 * the caller reads the edit's text once exec returns.
 */
#include "viewer/go_cluster_dialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace oblivo {

GoToClusterDialog::GoToClusterDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Go to Cluster"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    setFixedSize(258, 153);

    clusterGroup = new QGroupBox(this);
    clusterGroup->setObjectName(QStringLiteral("clusterGroup"));
    clusterGroup->setGeometry(15, 8, 232, 105);
    clusterLabel = new QLabel(QStringLiteral("Cluster:"), clusterGroup);
    clusterLabel->move(48, 24);
    // As wide and high as its text needs in the font this desktop gives.
    clusterLabel->adjustSize();
    clusterEdit = new QLineEdit(QStringLiteral("0"), clusterGroup);
    clusterEdit->setObjectName(QStringLiteral("clusterEdit"));
    clusterEdit->setGeometry(48, 43, 121, 21);
    clusterEdit->installEventFilter(this);
    okButton = new QPushButton(QStringLiteral("&OK"), this);
    okButton->setGeometry(91, 120, 75, 25);
    // Neither button becomes default; Enter is handled by the edit's filter instead.
    okButton->setAutoDefault(false);
    cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    cancelButton->setGeometry(172, 119, 75, 25);
    cancelButton->setAutoDefault(false);
    connect(okButton, &QPushButton::clicked, this, &GoToClusterDialog::okClicked);
    connect(cancelButton, &QPushButton::clicked, this, &GoToClusterDialog::cancelClicked);
}

void GoToClusterDialog::okClicked() { accept(); }
void GoToClusterDialog::cancelClicked() { reject(); }

void GoToClusterDialog::showEvent(QShowEvent *event)
{
    clusterEdit->setText(QString::number(initialCluster));
    QDialog::showEvent(event);
    // Focus and select-all come after the base show, so the first digit typed replaces the shown
    // number.
    clusterEdit->setFocus();
    clusterEdit->selectAll();
}

void GoToClusterDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool GoToClusterDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == clusterEdit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter in the edit accepts directly, without reaching the dialog's default-button
        // handling.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            okClicked();
            return true;
        }
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Delete)
            return false; // Escape cancels in the dialog; Delete is no typed character
        const QString text = key->text();
        // Keys with no text, such as arrows and Home, pass through to the edit unchanged.
        if (!text.isEmpty()) {
            // Only digits and Backspace are typed; anything else is dropped quietly.
            const QChar c = text.at(0);
            if (!(c == QChar(8) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace oblivo
