#include "app/elevation.h"
#include "app/main_window.h"
#include "app/pictures.h"
#include "dialogs/settings_dialog.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Oblivo"));
    QApplication::setOrganizationName(QStringLiteral("Oblivo"));
    oblivo::initPictures();
    QApplication::setWindowIcon(oblivo::appIcon());

    int exitCode = 0;
    if (oblivo::offerElevation(&exitCode))
        return exitCode;

    oblivo::TfrmMain frmMain;

    // The "View Disk Data" window is created here, hidden, between the main window
    // and the Settings dialog.

    oblivo::TfrmSettings frmSettings(&frmMain);
    // The stored options are in force from the start, not only once Settings was opened.
    frmSettings.load();
    frmMain.setSettingsDialog(&frmSettings);

    frmMain.show();
    return app.exec();
}
