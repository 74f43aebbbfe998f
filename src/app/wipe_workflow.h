#pragma once
// Turns a click on "  Wipe Disk   " into a format followed by the free-space fill, and
// handles "Stop", "Close" and the main window's close query.
#include "app/format_driver.h"
#include "dialogs/wizard.h"
#include "engine/wiper.h"

#include <QObject>
#include <QPointer>

namespace oblivo {

class TfrmMain;

class WipeWorkflow : public QObject {
    Q_OBJECT
public:
    // Binds itself to the main window's buttons, close handler and close query.
    explicit WipeWorkflow(TfrmMain &main);
    ~WipeWorkflow() override;

    void bStartWipeClick();
    void LaunchFormat();
    void StartWiper();
    void bStopedClick();
    void bCloseClick();
    bool FormCloseQuery();

    FormatDriver &driver() { return m_driver; }
    // The running worker, null when none runs.
    TOblivoWiper *worker() const { return m_worker; }
    // The wizard of the click being handled, null outside it.
    TfrmWizard *wizard() const { return m_wizard; }
    // Pause of the worker before it restores the low-disk-space warnings (tests shorten it).
    void setRestorePauseMs(int ms) { m_restorePauseMs = ms; }

signals:
    // The wizard is about to be shown modally (tests drive it from here).
    void wizardShown(TfrmWizard *wizard);

private:
    TfrmMain &m_main;
    FormatDriver m_driver;
    QPointer<TfrmWizard> m_wizard;
    QPointer<TOblivoWiper> m_worker;
    // The drive being wiped, fixed when the format starts: the list's selection may move.
    QChar m_drive;
    QString m_device;
    int m_restorePauseMs = -1;
};

} // namespace oblivo
