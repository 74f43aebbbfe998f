#include "app/wipe_workflow.h"

#include "app/ask.h"
#include "app/main_window.h"
#include "app/spl_str.h"
#include "app/worker_priority.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/wizard.h"
#include "engine/wiper.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QToolButton>
#include <memory>

namespace oblivo {

WipeWorkflow::WipeWorkflow(TfrmMain &main) : QObject(&main), m_main(main), m_driver(main)
{
    m_driver.labelOf = VolumeLabelOf;
    m_driver.fileSystemText = [this] { return m_wizard ? m_wizard->fileSystemText() : QStringLiteral("NTFS"); };
    m_driver.quickFormat = [this] { return m_wizard ? m_wizard->quickFormat() : true; };
    m_driver.startWiper = [this] { StartWiper(); };
    m_driver.trayHint = [this](const QString &hint) { m_main.setTrayHint(hint); };
    connect(m_main.bStartWipe, &QToolButton::clicked, this, &WipeWorkflow::bStartWipeClick);
    connect(m_main.bStoped, &QToolButton::clicked, this, &WipeWorkflow::bStopedClick);
    m_main.setCloseHandler([this] { bCloseClick(); });
    m_main.setCloseQuery([this] { return FormCloseQuery(); });
}

WipeWorkflow::~WipeWorkflow()
{
    if (m_worker) {
        // Only on a forced end of the program: let the worker finish before its display goes.
        m_main.setStopRequested(true);
        m_worker->wait();
    }
}

void WipeWorkflow::bStartWipeClick()
{
    // The wizard lives for this click only, also when an error leaves it.
    std::unique_ptr<TfrmWizard> wizard(m_main.createWizard());
    m_wizard = wizard.get();
    for (int page = 0; page < TfrmWizard::PageCount; ++page)
        wizard->setPageEnabled(page, true);
    wizard->selectFirstEnabledPage();
    TfrmSettings *settings = m_main.settingsDialog();
    const bool skipFs = settings && settings->cFileSystem->isChecked();
    const bool skipPattern = settings && settings->cErasingPattern->isChecked();
    const bool skipConfirm = settings && settings->cConfirmation->isChecked();
    if (skipFs)
        wizard->setPageEnabled(TfrmWizard::FileSystemPage, false);
    if (skipPattern)
        wizard->setPageEnabled(TfrmWizard::PatternPage, false);
    if (skipConfirm)
        wizard->setPageEnabled(TfrmWizard::FinishPage, false);

    if (!m_main.SelectedDrive().isNull())
        RemoveTempFiles(m_main.SelectedDrive());

    if (skipFs && skipPattern && skipConfirm) {
        LaunchFormat();
    } else {
        wizard->selectFirstEnabledPage();
        emit wizardShown(wizard.get());
        if (wizard->exec() == QDialog::Accepted)
            LaunchFormat();
    }
    m_wizard = nullptr;
}

void WipeWorkflow::LaunchFormat()
{
    m_driver.FormatEnded = false;
    const QChar letter = m_main.SelectedDrive();
    const QString drive = letter.isNull() ? QString() : QString(letter);
    m_main.setStatusLine(QString());
    if (TrimControls(drive).isEmpty()) {
        Ask::information(&m_main, QStringLiteral("Oblivo"), QStringLiteral("Select Drive to securely erase"));
        return;
    }
    AskRequest question;
    question.icon = QMessageBox::Warning;
    question.title = QStringLiteral("Oblivo");
    question.text = QStringLiteral("Are you sure to format and secure erase drive ") + m_main.DiskCaption() + QStringLiteral("?");
    question.buttons = QMessageBox::Yes | QMessageBox::Cancel;
    question.defaultButton = QMessageBox::Cancel;
    if (Ask::show(&m_main, question) != QMessageBox::Yes)
        return;

    m_main.wipeWatch().Reset();
    m_main.wipeWatch().Start();
    m_main.setVerifyEnabled(false);
    m_main.setRefreshEnabled(false);
    m_main.setOptionsEnabled(false);

    TfrmSettings *settings = m_main.settingsDialog();
    const QString settingsLabel = settings ? settings->eVolumeLabel->text() : QString();
    m_driver.NewLabel = !settingsLabel.isEmpty() ? settingsLabel : VolumeLabelOf(letter);
    if (TrimControls(m_driver.NewLabel).isEmpty()) {
        m_main.AddTaskLine(QStringLiteral("Must Specify a Volume Label To Format a Drive"), 1);
        m_main.setVerifyEnabled(true);
        m_main.setRefreshEnabled(true);
        m_main.setOptionsEnabled(true);
        return;
    }
    m_driver.NewLabel = ReplaceAll(m_driver.NewLabel, QStringLiteral(" "), QString());

    m_main.setStartWipeEnabled(false);
    m_main.setProgressPosition(0);
    m_main.setProgressMaximum(100);
    struct EnableStartAgain {
        TfrmMain &main;
        ~EnableStartAgain() { main.setStartWipeEnabled(true); }
    } enableStartAgain{m_main};
    m_main.setStartWipeVisible(false);
    m_main.setStopVisible(true);
    m_driver.FormatStopped = false;
    m_drive = letter;
    const Volume *volume = m_main.selectedVolume();
    m_device = volume ? volume->device : QString();
    m_driver.expectedDevice = m_device;
    m_driver.RunFormat(letter);
}

void WipeWorkflow::StartWiper()
{
    m_main.setStopRequested(false);
    const VolumeTable table = VolumeTable::live();
    const Volume *volume = m_device.isEmpty() ? table.byLetter(m_drive) : table.byDevice(m_device);
    if (!volume || volume->mountPoint.isEmpty()) {
        // Formatted, but not mounted again (no driver for the new file system here):
        // there is no file system to fill, and no path must stand in for it.
        m_main.AddTaskLine(QStringLiteral("The formatted drive is not mounted; its free space cannot be filled."), 1);
        m_main.setStopVisible(false);
        m_main.setStartWipeVisible(true);
        m_main.setStartWipeEnabled(true);
        m_main.setVerifyEnabled(true);
        m_main.setRefreshEnabled(true);
        m_main.setOptionsEnabled(true);
        m_main.wipeWatch().Stop();
        return;
    }
    const WipeTarget target = WipeTarget::fromVolume(*volume);
    int method = m_wizard ? m_wizard->eraseMethod() : 0;
    const QString caption = m_wizard ? m_wizard->eraseMethodText() : QString();
    if (method < 0 || method > 6)
        method = 0;
    auto *worker = new TOblivoWiper(m_main, target, method, caption);
    worker->setFreeOnTerminate(true);
    if (m_restorePauseMs >= 0)
        worker->setRestorePauseMs(m_restorePauseMs);
    TfrmSettings *settings = m_main.settingsDialog();
    const WorkerPriority priority = workerPriorityFor(settings ? settings->threadPriorityIndex() : -1);
    // Runs in the worker's own thread before its body.
    connect(worker, &QThread::started, worker, [priority] { applyWorkerPriority(priority); }, Qt::DirectConnection);
    m_worker = worker;
    worker->start();
}

void WipeWorkflow::bStopedClick()
{
    AskRequest question;
    question.icon = QMessageBox::Warning;
    question.title = QStringLiteral("Oblivo");
    question.text = QStringLiteral("   Are you sure?   ");
    question.buttons = QMessageBox::Yes | QMessageBox::Cancel;
    question.defaultButton = QMessageBox::Cancel;
    if (Ask::show(&m_main, question) != QMessageBox::Yes)
        return;
    m_main.setStopRequested(true);
    if (m_driver.formatterRunning()) {
        m_driver.FormatStopped = true;
        m_driver.JVP.Terminate();
    }
}

void WipeWorkflow::bCloseClick()
{
    m_driver.FormatEnded = true;
    if (m_driver.formatterRunning()) {
        m_driver.FormatStopped = true;
        m_driver.JVP.Terminate();
    }
    m_main.close();
}

bool WipeWorkflow::FormCloseQuery()
{
    // Also while the worker starts up, before it has set WipeRunning.
    if (m_main.WipeRunning() || (m_worker && m_worker->isRunning())) {
        Ask::information(&m_main, QStringLiteral("Oblivo"),
                         QStringLiteral("Wipe is still runing, please stop Wipe process first."));
        return false;
    }
    // The close box during a format ends the formatter, as "Close" does.
    if (m_driver.formatterRunning()) {
        m_driver.FormatEnded = true;
        m_driver.FormatStopped = true;
        m_driver.JVP.Terminate();
    }
    return true;
}

} // namespace oblivo
