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
    MainWindow window;
    SettingsDialog settings{&window};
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
        for (int row = 0; row < window.driveListWidget->count(); ++row)
            if (window.driveListWidget->item(row)->text().contains(QStringLiteral("(%1:)").arg(v->letter)))
                window.driveListWidget->setCurrentRow(row);
    }
    ~Rig() { Ask::setHandler({}); }

    void skipPages(bool fs, bool pattern, bool confirmation)
    {
        settings.skipFileSystemCheck->setChecked(fs);
        settings.skipPatternCheck->setChecked(pattern);
        settings.skipConfirmationCheck->setChecked(confirmation);
    }

    QStringList log() const
    {
        QStringList lines;
        for (int row = 0; row < window.taskLog->rowCount(); ++row)
            for (int col = 0; col < window.taskLog->columnCount(); ++col)
                if (auto *item = window.taskLog->item(row, col); item && !item->text().trimmed().isEmpty())
                    lines << item->text().trimmed();
        return lines;
    }

    bool idle() const
    {
        // "Wipe Disk" and "View Data" need a selected drive.
        const bool selected = !window.selectedDrive().isNull();
        return window.wipeButton->isVisible() && window.wipeButton->isEnabled() == selected
            && !window.stopButton->isVisible() && window.viewDataButton->isEnabled() == selected
            && window.refreshButton->isEnabled() && window.settingsButton->isEnabled();
    }
};

} // namespace oblivo::test
