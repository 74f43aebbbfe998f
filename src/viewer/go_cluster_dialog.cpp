#include "viewer/go_cluster_dialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace oblivo {

TGoCluster::TGoCluster(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Go to Cluster"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    setFixedSize(258, 153);

    grp1 = new QGroupBox(this);
    grp1->setObjectName(QStringLiteral("grp1"));
    grp1->setGeometry(15, 8, 232, 105);
    lbl1 = new QLabel(QStringLiteral("Cluster:"), grp1);
    lbl1->move(48, 24);
    // As wide and high as its text needs in the font this desktop gives.
    lbl1->adjustSize();
    edtCluster = new QLineEdit(QStringLiteral("0"), grp1);
    edtCluster->setObjectName(QStringLiteral("edtCluster"));
    edtCluster->setGeometry(48, 43, 121, 21);
    edtCluster->installEventFilter(this);
    btn1 = new QPushButton(QStringLiteral("&OK"), this);
    btn1->setGeometry(91, 120, 75, 25);
    btn1->setAutoDefault(false);
    btn2 = new QPushButton(QStringLiteral("&Cancel"), this);
    btn2->setGeometry(172, 119, 75, 25);
    btn2->setAutoDefault(false);
    connect(btn1, &QPushButton::clicked, this, &TGoCluster::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TGoCluster::btn2Click);
}

void TGoCluster::btn1Click() { accept(); }
void TGoCluster::btn2Click() { reject(); }

void TGoCluster::showEvent(QShowEvent *event)
{
    edtCluster->setText(QString::number(InitialCluster));
    QDialog::showEvent(event);
    edtCluster->setFocus();
    edtCluster->selectAll();
}

void TGoCluster::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TGoCluster::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtCluster && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            btn1Click();
            return true;
        }
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Delete)
            return false; // Escape cancels in the dialog; Delete is no typed character
        const QString text = key->text();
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
