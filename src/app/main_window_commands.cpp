// The main window's commands: help, home page, About, Settings reload, the wizard, the
// report of the last wipe and the clusters its log names.
#include "app/main_window.h"

#include "app/about_window.h"
#include "app/app_links.h"
#include "ui/ask.h"
#include "app/open_url.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/wizard.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>

namespace oblivo {

void MainWindow::openHelpPage()
{
    const QUrl url = helpPageUrl(QCoreApplication::applicationDirPath());
    // An empty URL means there is neither a local guide nor a web site set, so the user is warned
    // instead of nothing happening.
    if (url.isEmpty()) {
        Ask::warning(this, QStringLiteral("Oblivo"),
                     QStringLiteral("The user guide is not installed, and no web site is set in the settings."));
        return;
    }
    openExternalOrExplain(this, url);
}

void MainWindow::setReportToOpen(const QString &path)
{
    m_reportToOpen = path;
    // The "Open report" button is shown only while there is a path; an empty path hides it and
    // clears its tool tip.
    bOpenReport->setVisible(!path.isEmpty());
    bOpenReport->setToolTip(path.isEmpty() ? QString() : QStringLiteral("Open %1").arg(path));
}

void MainWindow::openReport()
{
    if (!m_reportToOpen.isEmpty())
        openExternalOrExplain(this, QUrl::fromLocalFile(m_reportToOpen));
}

void MainWindow::taskLineActivated(int row)
{
    const QTableWidgetItem *item = taskLog->item(row, 0);
    // Only log lines that carry a cluster are acted on, and only once a cluster view handler has
    // been installed.
    if (!item || !item->data(kTaskClusterRole).isValid() || !m_clusterViewHandler)
        return;
    // Not while a format or wipe holds the drives ("Refresh" is off then).
    if (!refreshButton->isEnabled())
        return;
    const QString drive = item->data(kTaskDriveRole).toString();
    const QChar letter = drive.isEmpty() ? QChar() : drive.front();
    // A line naming another drive first selects that drive in the list, so the cluster is shown on
    // the disk the line refers to; a drive gone since the line was written ends here with a status
    // message.
    if (!letter.isNull() && letter != selectedDrive()) {
        const int listRow = m_drives.rowOf(letter);
        if (listRow < 0) {
            setStatusLine(QStringLiteral("  Drive %1: is no longer there.").arg(letter));
            return;
        }
        driveListWidget->setCurrentRow(listRow);
        // If the selection did not move to that drive, the cluster is not shown against the wrong
        // one.
        if (selectedDrive() != letter)
            return;
    }
    m_clusterViewHandler(item->data(kTaskClusterRole).toLongLong());
}

void MainWindow::openHomePage()
{
    const QUrl url = homePageUrl();
    if (!url.isEmpty())
        openExternalOrExplain(this, url);
}

void MainWindow::reloadSettings()
{
    if (m_settings)
        m_settings->load();
}

WipeWizard *MainWindow::createWizard()
{
    auto *wizard = new WipeWizard(this);
    // The wizard gets the caption through a callback into this window rather than a copy taken
    // now.
    wizard->setDiskCaptionSource([this] { return diskCaption(); });
    return wizard;
}

void MainWindow::showAbout(AboutForm form)
{
    // Shown modally; the dialog lives on the stack until exec returns.
    AboutWindow about(form == AboutForm::Licence ? AboutWindow::Form::Licence : AboutWindow::Form::About, this);
    about.exec();
}

} // namespace oblivo
