#pragma once
#include "workflow/options_store.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace oblivo {

// "Settings": which wizard pages to skip, the wipe worker's priority and the volume
// label for the format. One instance lives for the whole run; the workflow reads its
// controls. It loads the stored options whenever it is shown and stores them whenever
// it closes, except by Cancel.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget *parent = nullptr);
    ~SettingsDialog() override;

    QCheckBox *skipFileSystemCheck = nullptr;
    QCheckBox *skipPatternCheck = nullptr;
    QCheckBox *skipConfirmationCheck = nullptr;
    QGroupBox *priorityBox = nullptr;
    QLineEdit *volumeLabelEdit = nullptr; // empty: a format keeps the drive's current label
    QCheckBox *verifyCheck = nullptr;      // read the free space back after the last pass
    QPushButton *okButton = nullptr;
    // Puts back what the dialog showed when it opened and closes without storing.
    QPushButton *cancelButton = nullptr;

    // Item index of priorityBox, -1 when no item is selected.
    int threadPriorityIndex() const;
    void setThreadPriorityIndex(int index);
    static QStringList threadPriorityItems();

    // Whether a typed character may go into the volume label.
    static bool acceptsLabelChar(QChar c);

    OptionsStore &store() { return m_store; }

public slots:
    // Reads the stored options into the controls (also the main window's reload).
    void load();
    // Writes them; false (with the error shown) when the key cannot be written.
    bool storeOptions();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    void done(int result) override;

private:
    bool store(QString *failure);
    void cancel();

    struct Values {
        bool fileSystem = false, erasingPattern = false, confirmation = false;
        int priority = -1;
        QString label;
        bool verify = true;
    };
    Values values() const;
    void setValues(const Values &values);
    Values m_shown; // the values when the dialog was last shown

    QButtonGroup *m_priorityGroup = nullptr;
    QList<QRadioButton *> m_priorityButtons;
    OptionsStore m_store;
};

} // namespace oblivo
