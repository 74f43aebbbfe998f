#pragma once
#include "workflow/options_store.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace oblivo {

class WizardRouteMap;

// "Wiping Disk": file system and quick format, erasing pattern, typed confirmation.
// Pages can be switched off (skipped); the three choices are loaded when the wizard is
// shown and stored whenever it closes.
class WipeWizard : public QDialog {
    Q_OBJECT
public:
    enum Page { FileSystemPage = 0, PatternPage = 1, FinishPage = 2, PageCount = 3 };

    explicit WipeWizard(QWidget *parent = nullptr);
    ~WipeWizard() override;

    // The caption of the drive to be wiped, read when the wizard is shown.
    void setDiskCaptionSource(std::function<QString()> source);

    void setPageEnabled(int page, bool enabled);
    bool isPageEnabled(int page) const;
    bool anyPageEnabled() const;
    int activePage() const { return m_active; }
    void selectFirstEnabledPage();

    static QString pageTitle(int page);

    // Controls the workflow reads after an OK result.
    QGroupBox *fileSystemBox = nullptr;
    QCheckBox *quickFormatCheck = nullptr;
    QGroupBox *methodBox = nullptr;
    QLineEdit *confirmationEdit = nullptr;
    QLabel *warningLabel = nullptr;
    QLabel *diskLabel = nullptr; // what exactly will be destroyed: disk model, serial, device

    QPushButton *backButton = nullptr;
    QPushButton *nextButton = nullptr;
    QPushButton *finishButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *firstPageButton = nullptr;
    QPushButton *lastPageButton = nullptr;
    QPushButton *helpButton = nullptr;

    static QStringList fileSystemItems();
    static QStringList patternItems();
    int fileSystemIndex() const;
    QString fileSystemText() const;
    bool quickFormat() const;
    int eraseMethod() const;
    QString eraseMethodText() const;
    void setFileSystemIndex(int index);
    void setEraseMethod(int index);

    // "ALL DATA ON DRIVE " + caption + "  WILL BE DESTROYED"
    static QString warningText(const QString &diskCaption);
    // The typed confirmation, letters a to z upper-cased, equals "ERASE ALL".
    static bool confirmationMatches(const QString &typed);
    // The confirmation page names the disk: letter, label, file system, size, model, device.
    void setDiskDescription(const QString &text);

    void done(int result) override;

public slots:
    void nextClick();
    void backClick();
    void finishClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadChoices();
    void storeChoices();
    void showPage(int page);
    int nextEnabledAfter(int page) const;
    int enabledBefore(int page) const;
    int lastEnabledPage() const;

    QStackedWidget *m_pages = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    WizardRouteMap *m_routeMap = nullptr;
    QButtonGroup *m_fileSystemGroup = nullptr;
    QButtonGroup *m_patternGroup = nullptr;
    bool m_enabled[PageCount] = {true, true, true};
    int m_active = 0;
    std::function<QString()> m_diskCaption;
    OptionsStore m_store;
};

} // namespace oblivo
