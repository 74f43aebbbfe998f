#include "app/elevation.h"
#include "app/main_window.h"
#include "app/pictures.h"
#include "app/wipe_workflow.h"
#include "dialogs/settings_dialog.h"
#include "viewer/view_disk_window.h"
#include "app/viewer_wiring.h"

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

    oblivo::MainWindow frmMain;

    // The "View Disk Data" window, hidden until "View Data"; it decodes every newly
    // selected drive into the information panel.
    oblivo::ViewDiskWindow frmViewDisk(&frmMain);
    oblivo::connectViewer(frmMain, frmViewDisk);

    oblivo::SettingsDialog frmSettings(&frmMain);
    // The stored options are in force from the start, not only once Settings was opened.
    frmSettings.load();
    frmMain.setSettingsDialog(&frmSettings);
    // "  Wipe Disk   ", "Stop", "Close" and the close query.
    new oblivo::WipeWorkflow(frmMain);

    frmMain.show();
    return app.exec();
}
