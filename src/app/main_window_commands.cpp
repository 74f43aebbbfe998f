// The main window's commands: help, home page, About, Settings reload, the wizard.
#include "app/main_window.h"

#include "app/about_window.h"
#include "app/app_links.h"
#include "ui/ask.h"
#include "app/open_url.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/wizard.h"

#include <QCoreApplication>

namespace oblivo {

void TfrmMain::openHelpPage()
{
    const QUrl url = helpPageUrl(QCoreApplication::applicationDirPath());
    if (url.isEmpty()) {
        Ask::warning(this, QStringLiteral("Oblivo"),
                     QStringLiteral("The user guide is not installed, and no web site is set in the settings."));
        return;
    }
    openExternalOrExplain(this, url);
}

void TfrmMain::openHomePage()
{
    const QUrl url = homePageUrl();
    if (!url.isEmpty())
        openExternalOrExplain(this, url);
}

void TfrmMain::reloadSettings()
{
    if (m_settings)
        m_settings->load();
}

TfrmWizard *TfrmMain::createWizard()
{
    auto *wizard = new TfrmWizard(this);
    wizard->setDiskCaptionSource([this] { return DiskCaption(); });
    return wizard;
}

void TfrmMain::showAbout(AboutForm form)
{
    TfrmAbout about(form == AboutForm::Licence ? TfrmAbout::Form::Licence : TfrmAbout::Form::About, this);
    about.exec();
}

} // namespace oblivo
