#pragma once
// "Go to Cluster": a number typed in digits only; OK with Enter, Cancel with Escape.
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace oblivo {

class TGoCluster : public QDialog {
    Q_OBJECT
public:
    explicit TGoCluster(QWidget *parent = nullptr);

    qint64 InitialCluster = 0;

    QGroupBox *grp1 = nullptr;
    QLabel *lbl1 = nullptr;
    QLineEdit *edtCluster = nullptr;
    QPushButton *btn1 = nullptr;
    QPushButton *btn2 = nullptr;

public slots:
    void btn1Click();
    void btn2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace oblivo
