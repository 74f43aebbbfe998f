#pragma once
#include "app/drive_caption.h"
#include "app/drive_list_model.h"
#include "app/info_panel.h"
#include "app/toolbar_adapter.h"
#include "engine/stopwatch.h"
#include "engine/wipe_display.h"
#include "platform/volume_table.h"

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QSplitter;
class QSystemTrayIcon;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;

namespace oblivo {

struct DriveDecoding;
class ClusterReader;
class SettingsDialog;
class WipeWizard;

// The program's main window: drive list, selected drive's caption, picture and
// information panel, the toolbar, task log, progress bar, status line and tray icon.
// It is the wipe display of the engine, the workflow and the format driver.
class MainWindow : public QMainWindow, public WipeDisplay {
    Q_OBJECT
public:
    using VolumeSource = std::function<VolumeTable()>;
    // Reads the selected drive's identity and boot sector into the panel's rows.
    using DriveDecoder = std::function<DriveDecoding(QChar letter)>;
    static constexpr int kInfoSlots = InfoPanel::kSlots;

    // source: where the drives come from (the live system when empty).
    explicit MainWindow(VolumeSource source = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    // WipeDisplay.
    void addTaskLine(const QString &text, int icon) override;
    // The line keeps the drive and cluster (kTaskClusterRole, kTaskDriveRole); activating
    // it (double-click, Enter) opens the viewer there.
    void addClusterTaskLine(const QString &text, int icon, QChar letter, qint64 cluster) override;
    static constexpr int kTaskClusterRole = Qt::UserRole + 2;
    static constexpr int kTaskDriveRole = Qt::UserRole + 3;
    void setStatusLine(const QString &text) override;
    QString statusLine() const override;
    void setProgressMinimum(int value) override;
    void setProgressMaximum(int value) override;
    void setProgressPosition(int value) override;
    int progressMinimum() const override;
    int progressMaximum() const override;
    int progressPosition() const override;
    void setStartWipeVisible(bool visible) override;
    void setStartWipeEnabled(bool enabled) override;
    void setStopVisible(bool visible) override;
    void setVerifyEnabled(bool enabled) override;
    void setRefreshEnabled(bool enabled) override;
    void setOptionsEnabled(bool enabled) override;
    void setWipeRunning(bool running) override;
    bool wipeRunning() const override { return m_wipeRunning; }
    bool stopRequested() const override { return m_stopRequested; }
    Stopwatch &wipeWatch() override { return *m_wipeWatch; }
    QObject *uiContext() override { return this; }

    void setStopRequested(bool requested) { m_stopRequested = requested; }

    // The selected drive; null while nothing is selected.
    QChar selectedDrive() const { return m_drives.current(); }
    QString diskCaption() const;
    // The volume behind selectedDrive in the current drive table (null when none).
    const Volume *selectedVolume() const { return m_drives.currentVolume(); }
    const DriveListModel &driveList() const { return m_drives; }

    // Information panel.
    void clearInfoRows();
    void addInfoRow(const QString &name, const QString &value);
    QLabel *infoNameLabel(int slot) const { return infoPanel->nameLabel(slot); }
    QLabel *infoValueLabel(int slot) const { return infoPanel->valueLabel(slot); }

    // Job events for the toolbar: "Stop" in place of "Wipe Disk" and the other commands
    // off while a format-and-wipe runs; the idle toolbar when it has ended.
    void showBusyToolbar();
    void showIdleToolbar();
    const ToolbarAdapter &toolbarAdapter() const { return m_toolbarAdapter; }

    // Tray icon hint: set until the next refresh from the wipe's progress.
    void setTrayHint(const QString &hint);
    QString trayHint() const { return m_trayHint; }
    // What the hint becomes when the mouse moves over the icon.
    void refreshTrayHint();

    // Hooks for the windows built around this one.
    void setCloseQuery(std::function<bool()> query) { m_closeQuery = std::move(query); }
    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }
    // Replaces the decoding of the selected drive (the raw reads by default).
    void setDriveDecoder(DriveDecoder decoder) { m_decoder = std::move(decoder); }
    // A drive was decoded into the panel (or, with a null letter, none is selected): the
    // viewer takes its letter and cluster range from here.
    using DriveShownHook = std::function<void(QChar letter, std::optional<qint32> clusterMaximum)>;
    void setDriveShownHook(DriveShownHook hook) { m_driveShown = std::move(hook); }
    void setViewDataHandler(std::function<void()> handler) { m_viewDataHandler = std::move(handler); }
    // Shows a cluster of the selected drive in the viewer (a log line asked for it).
    void setClusterViewHandler(std::function<void(qint64 cluster)> handler) { m_clusterViewHandler = std::move(handler); }
    // The report to offer with "Open report" (the PDF, else the JSON); empty hides the button.
    void setReportToOpen(const QString &path);
    QString reportToOpen() const { return m_reportToOpen; }
    // First show, step 1: lets the viewer follow drive changes from now on.
    void setFirstShowHook(std::function<void()> hook) { m_firstShowHook = std::move(hook); }
    void setSettingsDialog(SettingsDialog *settings) { m_settings = settings; }
    SettingsDialog *settingsDialog() const { return m_settings; }
    // A new wizard owned by this window that shows this window's diskCaption.
    WipeWizard *createWizard();

    enum class AboutForm { About, Licence };
    void showAbout(AboutForm form);

    // Toolbar.
    QToolButton *wipeButton = nullptr;
    QToolButton *stopButton = nullptr;
    QToolButton *viewDataButton = nullptr;
    QToolButton *refreshButton = nullptr;
    QToolButton *settingsButton = nullptr;
    QToolButton *helpButton = nullptr;
    QToolButton *closeButton = nullptr;
    QMenu *helpMenu = nullptr;
    QLabel *productLabel = nullptr;

    QListWidget *driveListWidget = nullptr;
    QLabel *diskNameLabel = nullptr;
    QLabel *hardDiskPicture = nullptr;
    QLabel *usbPicture = nullptr;
    QLabel *zipPicture = nullptr;
    QLabel *floppyPicture = nullptr;
    QLabel *memoryCardPicture = nullptr;
    InfoPanel *infoPanel = nullptr;
    QTableWidget *taskLog = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *statusHelpLabel = nullptr;
    QLabel *statusLabel = nullptr;
    QToolButton *bOpenReport = nullptr;
    QSystemTrayIcon *trayIcon = nullptr;

public slots:
    // Rebuilds the drive list, keeping the current drive when it is still there.
    void rebuildDriveList();
    // Volumes came or went: rebuild when the list changed. While a format or wipe holds
    // the drive ("Refresh" disabled) the list waits, so the selected drive cannot change
    // under it (the formatter unmounts the drive for a while); it catches up afterwards.
    void volumesChanged();
    void runDriveSelectionSteps();
    void refreshClick();
    // Re-reads the drive table and the selected volume as it now is (after a wipe):
    // caption, picture, information panel and the viewer's range. A drive that is gone
    // leaves nothing selected.
    void refreshSelectedDrive();
    void openHelpPage();
    void openReport();
    // A log line was activated: its cluster, if it names one, in the viewer.
    void taskLineActivated(int row);
    void openHomePage();
    // Reloads the Settings dialog's stored options.
    void reloadSettings();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbar();
    QWidget *buildDrivePane();
    QWidget *buildInfoPane();
    QWidget *buildLogPane();
    void buildTray();
    QTableWidgetItem *appendTaskLine(const QString &text, int icon);
    void fillDriveList();
    void showCurrentRow();
    void showSelectedDrive(bool decodeAgain);
    void decodeIntoPanel(QChar letter);
    void applyToolbar();
    void layoutInfoPane();

    VolumeSource m_volumeSource;
    DriveListModel m_drives;
    ToolbarAdapter m_toolbarAdapter;
    DriveDecoder m_decoder;
    ClusterReader *m_disk = nullptr;
    // What the panel shows: letter, device, label, file system and size of that drive.
    QString m_shownKey;
    bool m_shownOnce = false;
    bool m_rebuildPending = false;
    int m_infoBottomMargin = 23;
    bool m_wipeRunning = false;
    bool m_stopRequested = false;
    std::unique_ptr<Stopwatch> m_wipeWatch;
    QWidget *m_infoPane = nullptr;
    QSplitter *m_splitter = nullptr;
    int m_splitStart = 0; // the split's height at the start size
    int m_logBase = 95;   // the log's height at that size
    QWidget *m_toolbar = nullptr;
    QString m_trayHint;

    std::function<bool()> m_closeQuery;
    std::function<void()> m_closeHandler;
    DriveShownHook m_driveShown;
    std::function<void()> m_viewDataHandler;
    std::function<void(qint64)> m_clusterViewHandler;
    QString m_reportToOpen;
    std::function<void()> m_firstShowHook;
    SettingsDialog *m_settings = nullptr;

};

} // namespace oblivo
