/*
 * Installs three main-window callbacks that reach the viewer through a QPointer, so each does
 * nothing once the viewer has been destroyed.
 */
#include "app/viewer_wiring.h"
#include "app/main_window.h"
#include "viewer/view_disk_window.h"

#include <QPointer>

namespace oblivo {

void connectViewer(MainWindow &main, ViewDiskWindow &viewer)
{
    QPointer<ViewDiskWindow> v(&viewer);
    main.setDriveShownHook([v](QChar letter, std::optional<qint32> clusterMaximum) {
        if (v)
            v->showDrive(letter, clusterMaximum);
    });
    main.setViewDataHandler([v] { if (v) v->exec(); });
    main.setClusterViewHandler([v](qint64 cluster) {
        if (!v)
            return;
        // The cluster is set before the modal exec so the viewer opens at it.
        v->showCluster(cluster);
        v->exec();
    });
}

} // namespace oblivo
