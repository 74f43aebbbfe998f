// Not a test: runs a real wipe of a scratch NTFS volume through the main window with a
// three-pass method and saves the window during the fill to OUTPUT_DIR/wipe.png and once
// it has ended, with its report on offer, to OUTPUT_DIR/wipe-ended.png (root,
// QT_QPA_PLATFORM=offscreen).
#include "ui/ask.h"
#include "app/main_window.h"
#include "app/wipe_workflow.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/wizard.h"
#include "platform/user_registry.h"
#include "platform/volume_table.h"
#include "viewer/view_disk_window.h"
#include "app/viewer_wiring.h"
#include "support/scratch_volume.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using namespace oblivo;
using namespace oblivo::test;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // With no output folder given, exit code 2 sets this usage error apart from the code 1
    // returned on failure.
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir registry;
    setUserRegistryFile(registry.filePath(QStringLiteral("registry.conf")));

    ScratchOptions o;
    o.fs = ScratchFs::Ntfs;
    o.size = 512 << 20;
    o.label = QStringLiteral("USB STICK");
    // When the scratch volume cannot be made, its reason is printed and the program ends with 1.
    if (const QString why = ScratchVolume::unavailableReason(o); !why.isEmpty()) {
        qWarning("%s", qPrintable(why));
        return 1;
    }
    ScratchVolume volume(o);
    if (!volume.ok())
        return 1;

    MainWindow main;
    ViewDiskWindow viewer(&main);
    connectViewer(main, viewer);
    SettingsDialog settings(&main);
    main.setSettingsDialog(&settings);
    settings.skipFileSystemCheck->setChecked(true);
    // Only the pattern page is left unskipped, so the wizardShown handler below decides the
    // method.
    settings.skipPatternCheck->setChecked(false);
    settings.skipConfirmationCheck->setChecked(true);
    settings.volumeLabelEdit->clear();
    auto *flow = new WipeWorkflow(main);
    flow->driver().formatterPath = QStringLiteral(OBLIVO_FORMAT_EXE);
    flow->setRestorePauseMs(0);
    QTemporaryDir reports;
    flow->setReportFolder(reports.path());
    Ask::setHandler([](QWidget *, const AskRequest &) { return QMessageBox::Yes; });
    // The pattern page: three passes, so the status shows the pass.
    QObject::connect(flow, &WipeWorkflow::wizardShown, [](WipeWizard *wizard) {
        // Deferred by a zero-length timer until the wizard's own event loop runs; the method is
        // set and the dialog accepted without clicking anything.
        QTimer::singleShot(0, wizard, [wizard] {
            wizard->setEraseMethod(3);
            wizard->done(QDialog::Accepted);
        });
    });
    main.resize(900, 640);
    main.show();
    const VolumeTable table = VolumeTable::live();
    const Volume *v = table.byDevice(volume.device());
    for (int row = 0; v && row < main.driveListWidget->count(); ++row)
        if (main.driveListWidget->item(row)->text().contains(QStringLiteral("(%1:)").arg(v->letter)))
            main.driveListWidget->setCurrentRow(row);

    bool saved = false;
    QTimer watch;
    // Saves once: the wipe must be running, at least 40 % along (position 410 of 1000 gives 41)
    // and show a remaining time; saved stops further grabs.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!saved && main.wipeRunning() && main.progressMaximum() > 0
            && main.progressPosition() * 100 / main.progressMaximum() >= 40
            && main.statusLine().contains(QLatin1String("Remaining"))) {
            saved = main.grab().save(out + QStringLiteral("/wipe.png"));
        }
    });
    watch.start(20);
    main.wipeButton->click();
    // Events run in 50 ms slices until the job, the window and the worker have all finished; 200
    // ms more lets the ended state be painted.
    while (flow->job().isActive() || main.wipeRunning() || flow->worker())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents(QEventLoop::AllEvents, 200);
    // The ended image counts only if the open-report button is visible.
    const bool ended = main.bOpenReport->isVisible() && main.grab().save(out + QStringLiteral("/wipe-ended.png"));
    // Exit code 0 only when both images were saved.
    return saved && ended ? 0 : 1;
}
