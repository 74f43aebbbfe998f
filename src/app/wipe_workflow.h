#pragma once
// The window's side of a wipe: the wizard, the confirmation that names the disk, the
// Stop and Close buttons and the close query. The wipe itself is a WipeJob.
#include "dialogs/wizard.h"
#include "workflow/wipe_job.h"

#include <QObject>
#include <QPointer>

namespace oblivo {

class MainWindow;

class WipeWorkflow : public QObject {
    Q_OBJECT
public:
    // Binds itself to the main window's buttons, close handler and close query.
    explicit WipeWorkflow(MainWindow &main);
    ~WipeWorkflow() override;

    void startWipe();
    void launchFormat();
    void confirmStop();
    void closeWindow();
    bool canClose();

    FormatDriver &driver() { return m_job.driver(); }
    WipeJob &job() { return m_job; }
    // The running worker, null when none runs.
    FreeSpaceWiper *worker() const { return m_job.fillRunning() ? m_job.worker() : nullptr; }
    // The wizard of the click being handled, null outside it.
    WipeWizard *wizard() const { return m_wizard; }
    // Pause of the worker before it restores the low-disk-space warnings (tests shorten it).
    void setRestorePauseMs(int ms) { m_job.setRestorePauseMs(ms); }
    // Where reports go; empty: "Oblivo reports" in the documents folder of the user who
    // started the program.
    void setReportFolder(const QString &folder) { m_reportFolder = folder; }

signals:
    // The wizard is about to be shown modally (tests drive it from here).
    void wizardShown(WipeWizard *wizard);

private:
    MainWindow &m_main;
    WipeJob m_job;
    QPointer<WipeWizard> m_wizard;
    // The volume chosen when "Wipe Disk" was clicked: the list's selection may move, and
    // the letter may come to name another volume, but the wipe goes to this one or nowhere.
    PinnedVolume m_chosen;
    QString m_chosenDescription;
    QString m_reportFolder;
};

} // namespace oblivo
