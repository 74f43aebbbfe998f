#pragma once
// The main window with its Settings dialog and the wipe workflow, offscreen, on one real
// scratch drive; the questions are answered through the Ask seam.
#include "ui/ask.h"
#include "app/main_window.h"
#include "app/wipe_workflow.h"
#include "dialogs/settings_dialog.h"
#include "platform/volume_table.h"
#include "support/scratch_volume.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace oblivo::test {

// The main window with its Settings dialog and the workflow, on one scratch drive.
struct Rig {
    TfrmMain window;
    TfrmSettings settings{&window};
    WipeWorkflow *flow = nullptr;
    QStringList asked;
    QTemporaryDir reports;

    explicit Rig(const ScratchVolume &volume)
    {
        window.setSettingsDialog(&settings);
        flow = new WipeWorkflow(window);
        flow->setReportFolder(reports.path());
        flow->driver().formatterPath = QStringLiteral(OBLIVO_FORMAT_EXE);
        flow->setRestorePauseMs(0);
        Ask::setHandler([this](QWidget *, const AskRequest &r) {
            asked << r.text;
            return r.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });
        window.show();
        const VolumeTable table = VolumeTable::live();
        const Volume *v = table.byDevice(volume.device());
        if (!v)
            return;
        for (int row = 0; row < window.JvDriveList1->count(); ++row)
            if (window.JvDriveList1->item(row)->text().contains(QStringLiteral("(%1:)").arg(v->letter)))
                window.JvDriveList1->setCurrentRow(row);
    }
    ~Rig() { Ask::setHandler({}); }

    void skipPages(bool fs, bool pattern, bool confirmation)
    {
        settings.cFileSystem->setChecked(fs);
        settings.cErasingPattern->setChecked(pattern);
        settings.cConfirmation->setChecked(confirmation);
    }

    QStringList log() const
    {
        QStringList lines;
        for (int row = 0; row < window.TaskLog->rowCount(); ++row)
            for (int col = 0; col < window.TaskLog->columnCount(); ++col)
                if (auto *item = window.TaskLog->item(row, col); item && !item->text().trimmed().isEmpty())
                    lines << item->text().trimmed();
        return lines;
    }

    bool idle() const
    {
        // "Wipe Disk" and "View Data" need a selected drive.
        const bool selected = !window.SelectedDrive().isNull();
        return window.bStartWipe->isVisible() && window.bStartWipe->isEnabled() == selected
            && !window.bStoped->isVisible() && window.bVerify->isEnabled() == selected
            && window.bRefresh->isEnabled() && window.bOptions->isEnabled();
    }
};

} // namespace oblivo::test
