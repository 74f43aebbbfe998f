#include "app/wipe_workflow.h"

#include "ui/ask.h"
#include "app/main_window.h"
#include "report/report_folder.h"
#include "report/report_pdf.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/wizard.h"
#include "engine/wiper.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QToolButton>
#include <memory>

namespace oblivo {

WipeWorkflow::WipeWorkflow(MainWindow &main) : QObject(&main), m_main(main), m_job(main)
{
    m_job.setReportPdfWriter([](const WipeReport &report, const QString &pdf) { return writeReportPdf(report, pdf); });
    m_job.setTrayHint([this](const QString &hint) { m_main.setTrayHint(hint); });
    connect(m_main.wipeButton, &QToolButton::clicked, this, &WipeWorkflow::startWipe);
    connect(m_main.stopButton, &QToolButton::clicked, this, &WipeWorkflow::confirmStop);
    connect(&m_job, &WipeJob::finished, &m_main, [this] { m_main.refreshSelectedDrive(); }, Qt::QueuedConnection);
    // "Open report" offers what the wipe left: the PDF, or the JSON when no PDF came.
    connect(&m_job, &WipeJob::finished, &m_main, [this] {
        m_main.setReportToOpen(!m_job.reportPdfPath().isEmpty() ? m_job.reportPdfPath() : m_job.reportJsonPath());
    });
    m_main.setCloseHandler([this] { closeWindow(); });
    m_main.setCloseQuery([this] { return canClose(); });
}

WipeWorkflow::~WipeWorkflow()
{
    if (m_job.fillRunning()) {
        // Only on a forced end of the program: let the worker finish before its display goes.
        m_main.setStopRequested(true);
        m_job.worker()->wait();
    }
}

void WipeWorkflow::startWipe()
{
    // The drive is pinned at the click: what the user sees selected is what is wiped.
    const Volume *selected = m_main.selectedVolume();
    m_chosen = selected ? PinnedVolume::of(*selected) : PinnedVolume();
    m_chosenDescription = selected ? selected->description() : QString();

    // The wizard lives for this click only, also when an error leaves it.
    std::unique_ptr<WipeWizard> wizard(m_main.createWizard());
    m_wizard = wizard.get();
    wizard->setDiskDescription(m_chosenDescription);
    for (int page = 0; page < WipeWizard::PageCount; ++page)
        wizard->setPageEnabled(page, true);
    wizard->selectFirstEnabledPage();
    SettingsDialog *settings = m_main.settingsDialog();
    const bool skipFs = settings && settings->skipFileSystemCheck->isChecked();
    const bool skipPattern = settings && settings->skipPatternCheck->isChecked();
    const bool skipConfirm = settings && settings->skipConfirmationCheck->isChecked();
    if (skipFs)
        wizard->setPageEnabled(WipeWizard::FileSystemPage, false);
    if (skipPattern)
        wizard->setPageEnabled(WipeWizard::PatternPage, false);
    if (skipConfirm)
        wizard->setPageEnabled(WipeWizard::FinishPage, false);

    if (m_chosen.isSet())
        removeTempFiles(m_chosen.mountPoint);

    if (skipFs && skipPattern && skipConfirm) {
        launchFormat();
    } else {
        wizard->selectFirstEnabledPage();
        emit wizardShown(wizard.get());
        if (wizard->exec() == QDialog::Accepted)
            launchFormat();
    }
    m_wizard = nullptr;
}

void WipeWorkflow::launchFormat()
{
    m_main.setStatusLine(QString());
    if (!m_chosen.isSet()) {
        Ask::information(&m_main, QStringLiteral("Oblivo"), QStringLiteral("Select Drive to securely erase"));
        return;
    }
    AskRequest question;
    question.icon = QMessageBox::Warning;
    question.title = QStringLiteral("Oblivo");
    question.text = QStringLiteral("Are you sure to format and secure erase drive ") + m_main.diskCaption() + QStringLiteral("?");
    question.informativeText = m_chosenDescription;
    question.buttons = QMessageBox::Yes | QMessageBox::Cancel;
    question.defaultButton = QMessageBox::Cancel;
    if (Ask::show(&m_main, question) != QMessageBox::Yes)
        return;

    WipeRequest request;
    request.volume = m_chosen;
    request.fileSystem = m_wizard ? m_wizard->fileSystemText() : QStringLiteral("NTFS");
    request.quick = m_wizard ? m_wizard->quickFormat() : true;
    SettingsDialog *settings = m_main.settingsDialog();
    request.label = settings ? settings->volumeLabelEdit->text() : QString();
    request.method = m_wizard ? m_wizard->eraseMethod() : 0;
    request.methodCaption = m_wizard ? m_wizard->eraseMethodText() : QString();
    request.priorityItem = settings ? settings->threadPriorityIndex() : -1;
    request.verify = settings ? settings->verifyCheck->isChecked() : true;
    // Every wipe leaves its report in the documents folder of the user who started Oblivo.
    const Volume *volume = m_main.selectedVolume();
    const QString folder = !m_reportFolder.isEmpty() ? m_reportFolder
                                                     : documentsFolderOf(invokingUser()) + QStringLiteral("/Oblivo reports");
    request.reportPath = freeReportPath(
        folder, reportBaseName(QDateTime::currentDateTimeUtc(), QString(m_chosen.letter), volume ? volume->disk.serial : QString()));
    m_main.setStopRequested(false);
    m_main.setReportToOpen(QString());
    m_job.run(request);
}

void WipeWorkflow::confirmStop()
{
    AskRequest question;
    question.icon = QMessageBox::Warning;
    question.title = QStringLiteral("Oblivo");
    question.text = QStringLiteral("   Are you sure?   ");
    question.buttons = QMessageBox::Yes | QMessageBox::Cancel;
    // Enter confirms a stop, as people expect.
    question.defaultButton = QMessageBox::Yes;
    if (Ask::show(&m_main, question) != QMessageBox::Yes)
        return;
    m_main.setStopRequested(true);
    m_job.stopFormat();
}

void WipeWorkflow::closeWindow()
{
    m_job.driver().formatEnded = true;
    m_job.stopFormat();
    // The formatter leaves the drive usable before it ends: wait for that.
    m_job.driver().formatProcess.waitForEnd(ConsoleProcess::kTerminateGraceMs);
    m_main.close();
}

bool WipeWorkflow::canClose()
{
    // Also while the worker starts up, before it has set WipeRunning.
    if (m_main.wipeRunning() || m_job.fillRunning()) {
        Ask::information(&m_main, QStringLiteral("Oblivo"),
                         QStringLiteral("Wipe is still running, please stop Wipe process first."));
        return false;
    }
    // The close box during a format ends the formatter, as "Close" does.
    if (m_job.formatRunning()) {
        m_job.driver().formatEnded = true;
        m_job.stopFormat();
        m_job.driver().formatProcess.waitForEnd(ConsoleProcess::kTerminateGraceMs);
    }
    return true;
}

} // namespace oblivo
