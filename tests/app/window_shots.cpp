// Renders the program's windows to PNG files for the documentation:
//   window_shots OUTPUT_DIR      (QT_QPA_PLATFORM=offscreen works)
// Uses the live drive table and a throw-away settings file.
#include "app/about_window.h"
#include "app/main_window.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/wizard.h"
#include "platform/user_registry.h"
#include "viewer/go_cluster_dialog.h"
#include "viewer/hex_grid.h"
#include "viewer/view_disk_window.h"
#include "app/viewer_wiring.h"

#include <QLineEdit>
#include <QTimer>

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>

using namespace oblivo;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Without an output directory the program exits with code 2 before any window is built.
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // QTemporaryDir deletes its directory when main returns, so the settings written while taking
    // the shots do not outlive the run.
    QTemporaryDir registry;
    setUserRegistryFile(registry.filePath(QStringLiteral("registry.conf")));

    MainWindow main;
    ViewDiskWindow viewer(&main);
    // The viewer and the settings dialog are attached to the main window before it is shown, as in
    // the running program.
    connectViewer(main, viewer);
    SettingsDialog settings(&main);
    main.setSettingsDialog(&settings);
    main.show();
    // Lets layout and painting run, so that grab() captures the finished window.
    QApplication::processEvents();
    // At the start no drive is selected.
    main.grab().save(out + QStringLiteral("/main-start.png"));
    // Show the demo drive when it is there.
    for (int row = 0; row < main.driveListWidget->count(); ++row)
        if (main.driveListWidget->item(row)->text().contains(QLatin1String("DEMO")))
            main.driveListWidget->setCurrentRow(row);
    // The task lines and status line give the shot a filled log to show.
    main.addTaskLine(QStringLiteral("Formatting drive D:"), 0);
    main.addTaskLine(QStringLiteral("Formatting stopped."), 1);
    main.setStatusLine(QStringLiteral("  Formatting stopped."));
    QApplication::processEvents();
    main.grab().save(out + QStringLiteral("/main-window.png"));
    // Grown: the panel and the log take the room.
    main.resize(1000, 720);
    QApplication::processEvents();
    main.grab().save(out + QStringLiteral("/main-grown.png"));
    // Back to a smaller size before the viewer shots, so the grown layout does not carry into the
    // rest.
    main.resize(751, 539);
    QApplication::processEvents();

    // The viewer on the drive shown, one row with Latin-1 bytes selected.
    viewer.resize(760, 520);
    viewer.show();
    viewer.clusterGrid->setFocus();
    // Two caret moves, the second with its flag set, give the selected row the comment above
    // describes.
    viewer.clusterGrid->setCaret(0x03);
    viewer.clusterGrid->setCaret(0x0A, true);
    QApplication::processEvents();
    viewer.grab().save(out + QStringLiteral("/viewer.png"));
    {
        // Scoped to this block, so the dialog is destroyed right after its shot.
        GoToClusterDialog go(&viewer);
        go.initialCluster = 12;
        go.show();
        QApplication::processEvents();
        go.grab().save(out + QStringLiteral("/go-cluster.png"));
    }
    viewer.hide();

    settings.show();
    QApplication::processEvents();
    settings.grab().save(out + QStringLiteral("/settings.png"));
    settings.hide();

    // Every page gets a new wizard advanced from the first page by nextClick, page times, and
    // deleted afterwards; file names count pages from 1.
    for (int page = 0; page < WipeWizard::PageCount; ++page) {
        WipeWizard *wizard = main.createWizard();
        wizard->show();
        for (int i = 0; i < page; ++i)
            wizard->nextClick();
        QApplication::processEvents();
        wizard->grab().save(out + QStringLiteral("/wizard-page%1.png").arg(page + 1));
        wizard->hide();
        delete wizard;
    }

    // One window per form, each saved under its own file name and destroyed at the end of its
    // iteration.
    for (auto form : {AboutWindow::Form::About, AboutWindow::Form::Licence}) {
        AboutWindow about(form, &main);
        about.show();
        QApplication::processEvents();
        about.grab().save(out + (form == AboutWindow::Form::About ? QStringLiteral("/about.png")
                                                                 : QStringLiteral("/licence.png")));
    }
    // Returns without entering app.exec(): every shot is taken through processEvents alone.
    return 0;
}
