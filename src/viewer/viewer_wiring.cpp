/*
 * Hands each window callbacks into the other; every callback holds a QPointer to its target and
 * does nothing once that window has been destroyed, so neither window has to outlive the other.
 */
#include "viewer/viewer_wiring.h"
#include "app/main_window.h"
#include "viewer/view_disk_window.h"

#include <QPointer>

namespace oblivo {

void connectViewer(TfrmMain &main, TfrmViewDisk &viewer)
{
    QPointer<TfrmMain> m(&main);
    QPointer<TfrmViewDisk> v(&viewer);
    viewer.setInfoSink([m] { if (m) m->ClearInfoRows(); },
                       [m](const QString &name, const QString &value) { if (m) m->AddInfoRow(name, value); });
    main.setDriveSelector([v](QChar letter) { if (v) v->DCDrive->setDrive(letter); });
    main.setFirstShowHook([v] { if (v) v->FormActivate(); });
    main.setViewDataHandler([v] { if (v) v->exec(); });
}

} // namespace oblivo
