#pragma once
// "Go to Cluster": a number typed in digits only; OK with Enter, Cancel with Escape.
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace oblivo {

class GoToClusterDialog : public QDialog {
    Q_OBJECT
public:
    explicit GoToClusterDialog(QWidget *parent = nullptr);

    qint64 initialCluster = 0;

    QGroupBox *clusterGroup = nullptr;
    QLabel *clusterLabel = nullptr;
    QLineEdit *clusterEdit = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

public slots:
    void okClicked();
    void cancelClicked();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace oblivo
