/*
 * Builds the main window and keeps the selected drive's caption, picture and information panel in
 * step with the drive list. The constructor stacks the toolbar over a vertical splitter that holds
 * the drive pane and information pane above the log pane, then fills the list from the volume
 * source. A selection goes through m_drives into showSelectedDrive, which decodes the drive into
 * the panel only when the volume's key changed and then reports it through the drive-shown hook.
 * The WipeDisplay setters change the toolbar adapter and then call applyToolbar. Volume changes
 * from the DriveWatch wait in m_rebuildPending while Refresh is disabled.
 */
#include "app/main_window.h"

#include "app/drive_watch.h"
#include "app/pictures.h"
#include "rawdisk/raw_disk_access_component.h"
#include "rawdisk/drive_decoding.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace oblivo {

namespace {

// Client size at start; it is also the minimum size, so the panel and log only ever gain height.
constexpr int kClientWidth = 751;
constexpr int kClientHeight = 539;
// The product label spans the frame width minus this, flush with the window's right edge.
constexpr int kProductLabelInset = 520;
// Panel geometry at the start size; buildInfoPane places the panel with the same numbers.
constexpr int kInfoLeft = 56;
constexpr int kInfoTop = 168;
constexpr int kInfoHeight = 170;
// Right of the panel at the start size: the pane is 606 wide, the panel 457.
constexpr int kInfoRightMargin = 606 - kInfoLeft - 457;
// Drive list items keep their letter under UserRole, and log items keep their icon index under
// UserRole + 1; the cluster and drive roles start at UserRole + 2, so none of them collide.
constexpr int kIconRole = Qt::UserRole + 1;
constexpr int kLetterRole = Qt::UserRole;

// What the panel shows depends on these; a change of any of them reads the drive again.
QString shownKeyOf(const Volume &v)
{
    // Joined with a NUL so that fields cannot run into each other: label "AB" with file system "C"
    // gives a different key from label "A" with "BC".
    return QStringList{QString(v.letter), v.device, v.label, v.fsName, QString::number(v.size)}.join(QChar(0));
}

} // namespace

// An empty source falls back to the live volume table.
MainWindow::MainWindow(VolumeSource source, QWidget *parent)
    : QMainWindow(parent)
    , m_volumeSource(source ? std::move(source) : VolumeSource(&VolumeTable::live))
    , m_wipeWatch(std::make_unique<Stopwatch>())
{
    initPictures();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Oblivo  - Portable"));
    setWindowIcon(appIcon());
    // Parented to the window; decodeIntoPanel uses it only when no decoder hook is set.
    m_disk = new ClusterReader(this);

    buildToolbar();

    auto *central = new QWidget(this);
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(m_toolbar);

    auto *splitter = new QSplitter(Qt::Vertical, central);
    splitter->setObjectName(QStringLiteral("mainSplitter"));
    splitter->setHandleWidth(3);
    splitter->setChildrenCollapsible(false);
    auto *upper = new QWidget(splitter);
    auto *upperLayout = new QHBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->setSpacing(0);
    upperLayout->addWidget(buildDrivePane());
    // Stretch 1: the drive pane has a fixed width, so the information pane takes all the remaining
    // width.
    upperLayout->addWidget(buildInfoPane(), 1);
    splitter->addWidget(upper);
    splitter->addWidget(buildLogPane());
    m_splitter = splitter;
    // Where the user leaves the split, the log keeps that height (plus its half of what
    // the window gains).
    connect(splitter, &QSplitter::splitterMoved, this, [this] {
        // Example: the split starts 444 high and is now 544, and the user drags the log to 150, so
        // m_logBase becomes 150 − 50 = 100 and the resize code later gives the log 100 plus half
        // of any growth.
        const QList<int> sizes = m_splitter->sizes();
        if (sizes.size() == 2 && m_splitStart > 0)
            m_logBase = sizes[1] - (m_splitter->height() - m_splitStart) / 2;
    });
    // The filter resizes the split, rather than the splitter doing it, so that growth is shared
    // between panel and log.
    splitter->installEventFilter(this);
    centralLayout->addWidget(splitter, 1);
    setCentralWidget(central);

    statusHelpLabel = new QLabel(QStringLiteral("  Press F1 for Help"), this);
    // 100 pixels, or what the text needs in the desktop's font.
    statusHelpLabel->setFixedWidth(std::max(100, statusHelpLabel->fontMetrics().horizontalAdvance(statusHelpLabel->text()) + 8));
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("StatusLine"));
    statusLabel->setMinimumWidth(100);
    statusBar()->addWidget(statusHelpLabel);
    statusBar()->addWidget(statusLabel, 1);
    bOpenReport = new QToolButton(this);
    bOpenReport->setObjectName(QStringLiteral("bOpenReport"));
    bOpenReport->setText(QStringLiteral("Open report"));
    bOpenReport->setToolTip(QStringLiteral("Open the report of the last wipe"));
    bOpenReport->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    bOpenReport->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Hidden until a report path is set.
    bOpenReport->hide();
    connect(bOpenReport, &QToolButton::clicked, this, &MainWindow::openReport);
    statusBar()->addPermanentWidget(bOpenReport);

    buildTray();

    resize(kClientWidth, kClientHeight);
    setMinimumSize(kClientWidth, kClientHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // 444 above and 95 for the log, matching the default m_logBase.
    splitter->setSizes({kClientHeight - 95, 95});

    // Installed on the application so that F1 is caught in any child widget; the destructor
    // removes it because the application outlives the window.
    qApp->installEventFilter(this);

    // m_shownOnce is still false, so this only fills the list; the first showEvent shows the
    // drive.
    rebuildDriveList();
    applyToolbar();
    auto *watch = new DriveWatch(this);
    connect(watch, &DriveWatch::changed, this, &MainWindow::volumesChanged);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
}

// ---- wipe display ----

void MainWindow::addTaskLine(const QString &text, int icon)
{
    // A call from a worker thread goes to the UI thread; capturing text by reference relies on
    // that hand-off blocking.
    if (QThread::currentThread() != thread()) {
        // Blocking hand-off: the append is done, in call order, when this returns.
        runOnUiThread([this, &text, icon] { appendTaskLine(text, icon); });
        return;
    }
    appendTaskLine(text, icon);
    // Callers keep this thread busy (the formatter's wait): repaint the log now.
    QCoreApplication::processEvents();
}

QTableWidgetItem *MainWindow::appendTaskLine(const QString &text, int icon)
{
    const int row = taskLog->rowCount();
    taskLog->insertRow(row);
    // Any icon value other than 1 is treated as 0.
    auto *item = new QTableWidgetItem(taskLogIcon(icon == 1 ? 1 : 0), text + QLatin1Char(' '));
    item->setData(kIconRole, icon == 1 ? 1 : 0);
    taskLog->setItem(row, 0, item);
    // The newest line wholly in view, not half cut off at the bottom.
    taskLog->scrollToBottom();
    return item;
}

void MainWindow::addClusterTaskLine(const QString &text, int icon, QChar letter, qint64 cluster)
{
    // Captures by reference, relying on runOnUiThread to finish before this returns.
    runOnUiThread([&] {
        QTableWidgetItem *item = appendTaskLine(text, icon);
        // These roles are what make an activated log line open the viewer at this cluster.
        item->setData(kTaskClusterRole, cluster);
        item->setData(kTaskDriveRole, QString(letter));
        item->setToolTip(QStringLiteral("Double-click to view cluster %1 of drive %2:").arg(cluster).arg(letter));
    });
}

void MainWindow::setStatusLine(const QString &text) { statusLabel->setText(text); }
QString MainWindow::statusLine() const { return statusLabel->text(); }
void MainWindow::setProgressMinimum(int value) { progressBar->setMinimum(value); }
void MainWindow::setProgressMaximum(int value) { progressBar->setMaximum(value); }
int MainWindow::progressMinimum() const { return progressBar->minimum(); }
int MainWindow::progressMaximum() const { return progressBar->maximum(); }
int MainWindow::progressPosition() const { return progressBar->value(); }

void MainWindow::setProgressPosition(int value)
{
    progressBar->setValue(value);
    // While no wipe runs, a hint set by setTrayHint stays and progress does not replace it.
    if (m_wipeRunning)
        refreshTrayHint();
}

// Each setter changes only the adapter; applyToolbar then copies the adapter's shown state onto
// the buttons.
void MainWindow::setStartWipeVisible(bool visible) { m_toolbarAdapter.setStartVisible(visible); applyToolbar(); }
void MainWindow::setStartWipeEnabled(bool enabled) { m_toolbarAdapter.setStartEnabled(enabled); applyToolbar(); }
void MainWindow::setStopVisible(bool visible) { m_toolbarAdapter.setStopVisible(visible); applyToolbar(); }
void MainWindow::setVerifyEnabled(bool enabled) { m_toolbarAdapter.setVerifyEnabled(enabled); applyToolbar(); }
void MainWindow::setRefreshEnabled(bool enabled) { m_toolbarAdapter.setRefreshEnabled(enabled); applyToolbar(); }
void MainWindow::setOptionsEnabled(bool enabled) { m_toolbarAdapter.setOptionsEnabled(enabled); applyToolbar(); }
void MainWindow::showBusyToolbar() { m_toolbarAdapter.jobStarted(); applyToolbar(); }
void MainWindow::showIdleToolbar() { m_toolbarAdapter.jobEnded(); applyToolbar(); }

void MainWindow::applyToolbar()
{
    // The selection is fed in on every call, so the toolbar follows the drive even without a job
    // event.
    m_toolbarAdapter.setDriveSelected(!m_drives.current().isNull());
    const ToolbarState s = m_toolbarAdapter.shown();
    // Read before the update, so that only a change from disabled to enabled runs the pending
    // rebuild.
    const bool refreshWasEnabled = refreshButton->isEnabled();
    wipeButton->setVisible(s.startVisible);
    wipeButton->setEnabled(s.startEnabled);
    stopButton->setVisible(s.stopVisible);
    viewDataButton->setEnabled(s.verifyEnabled);
    refreshButton->setEnabled(s.refreshEnabled);
    settingsButton->setEnabled(s.optionsEnabled);
    // Volumes that came or went while a wipe held the list are caught up now.
    if (s.refreshEnabled && !refreshWasEnabled && m_rebuildPending)
        volumesChanged();
}

void MainWindow::setWipeRunning(bool running)
{
    m_wipeRunning = running;
    refreshTrayHint();
}

// ---- tray ----

void MainWindow::setTrayHint(const QString &hint)
{
    m_trayHint = hint;
    trayIcon->setToolTip(hint);
}

void MainWindow::refreshTrayHint()
{
    setTrayHint(trayHintFor(m_wipeRunning, progressBar->value(), progressBar->maximum()));
}

// ---- information panel ----

void MainWindow::clearInfoRows() { infoPanel->clearRows(); }
void MainWindow::addInfoRow(const QString &name, const QString &value) { infoPanel->addRow(name, value); }

// ---- drives ----

QString MainWindow::diskCaption() const
{
    return diskNameLabel->text();
}

void MainWindow::fillDriveList()
{
    // Without the blocker, clearing and refilling would fire currentRowChanged and select drives
    // as a side effect.
    const QSignalBlocker block(driveListWidget);
    driveListWidget->clear();
    for (const DriveListEntry &e : m_drives.entries()) {
        auto *item = new QListWidgetItem(driveListIcon(e.type), e.name, driveListWidget);
        item->setData(kLetterRole, e.letter);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // The disk behind the letter: model, serial and bus, so that two sticks can be told apart.
        item->setToolTip(e.description + QLatin1Char('\n') + e.device + QStringLiteral(" on ") + e.mountPoint);
    }
    // After the refill, the current drive's row is selected again.
    showCurrentRow();
}

void MainWindow::showCurrentRow()
{
    // The row shown selected is the current drive's, or none.
    const QSignalBlocker block(driveListWidget);
    const int row = m_drives.rowOf(m_drives.current());
    // Row −1, a current drive no longer listed, clears the selection rather than leaving a stale
    // highlight.
    driveListWidget->setCurrentRow(row, row < 0 ? QItemSelectionModel::Clear : QItemSelectionModel::ClearAndSelect);
}

void MainWindow::rebuildDriveList()
{
    m_drives.setTable(m_volumeSource());
    fillDriveList();
    applyToolbar();
    // Caption, picture and panel follow a drive whose letter moved, that went away, or
    // that is now another volume (formatted anew behind the window).
    if (m_shownOnce)
        showSelectedDrive(false);
}

void MainWindow::volumesChanged()
{
    if (!refreshButton->isEnabled()) {
        // A format or wipe holds the drive (the formatter unmounts it for a while): the
        // list waits, so the selected drive cannot change under it.
        m_rebuildPending = true;
        return;
    }
    m_rebuildPending = false;
    // Rebuilds only when the table really changed.
    if (m_drives.differsFrom(m_volumeSource()))
        rebuildDriveList();
}

void MainWindow::runDriveSelectionSteps()
{
    // False: the same volume keeps its panel and viewer state.
    showSelectedDrive(false);
}

void MainWindow::refreshClick()
{
    rebuildDriveList();
    // rebuildDriveList has already shown the drive once the window was shown, so this second pass
    // finds the same key and does not decode again.
    runDriveSelectionSteps();
}

void MainWindow::refreshSelectedDrive()
{
    // The table is read now, so nothing is left pending.
    m_rebuildPending = false;
    m_drives.setTable(m_volumeSource());
    fillDriveList();
    // True: the decode runs even when the volume's identity is unchanged, since a wipe changes the
    // contents but not the key.
    showSelectedDrive(true);
}

void MainWindow::showSelectedDrive(bool decodeAgain)
{
    applyToolbar();
    // All pictures are hidden first; the switch shows the one that matches, or two for a USB drive
    // with a card.
    for (QLabel *img : {hardDiskPicture, usbPicture, zipPicture, floppyPicture, memoryCardPicture})
        img->hide();
    const QChar letter = m_drives.current();
    const Volume *v = m_drives.currentVolume();
    if (letter.isNull() || !v) {
        diskNameLabel->clear();
        // The placeholder is written and the hook fired only on the change to no drive, when
        // forced, or while the panel is empty, so repeated calls with nothing selected leave the
        // panel alone.
        if (!m_shownKey.isEmpty() || decodeAgain || infoPanel->rowCount() == 0) {
            m_shownKey.clear();
            infoPanel->clearRows();
            infoPanel->addRow(QStringLiteral("Select a drive in the list on the left."), QString());
            if (m_driveShown)
                m_driveShown(QChar(), std::nullopt);
        }
        return;
    }

    diskNameLabel->setText(diskCaptionFor(letter, v->label, v->type));
    const DrivePicture picture = drivePictureFor(letter, v->type);
    switch (picture) {
    case DrivePicture::Floppy: floppyPicture->show(); break;
    case DrivePicture::HardDisk: hardDiskPicture->show(); break;
    case DrivePicture::UsbWithCard: usbPicture->show(); memoryCardPicture->show(); break;
    case DrivePicture::Usb: usbPicture->show(); break;
    case DrivePicture::ExternalDrive: zipPicture->show(); break;
    }
    // Fits the label to the new caption; its x depends on the picture and its y is always 112.
    diskNameLabel->adjustSize();
    diskNameLabel->move(captionLeftFor(picture), 112);

    // The same volume as shown already: the panel and the viewer stay as they are.
    const QString key = shownKeyOf(*v);
    if (!decodeAgain && key == m_shownKey)
        return;
    // The key is stored before decoding, so a decode that yields few rows is still not repeated
    // for the same volume.
    m_shownKey = key;
    decodeIntoPanel(letter);
}

void MainWindow::decodeIntoPanel(QChar letter)
{
    DriveDecoding decoding;
    if (m_decoder) {
        // The hook replaces the raw read entirely; m_disk is not touched then.
        decoding = m_decoder(letter);
    } else {
        m_disk->setLogicalDrive(letter);
        decoding = decodeSelectedDrive(*m_disk);
    }
    infoPanel->clearRows();
    // Rows go in order; InfoPanel drops any beyond its 41 slots.
    for (const InfoRow &row : decoding.rows)
        infoPanel->addRow(row.name, row.value);
    if (m_driveShown)
        m_driveShown(letter, decoding.clusterMaximum);
}

// ---- window events ----

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The panel is 170 pixels high at the start size and takes what the window grows by.
    m_infoBottomMargin = std::max(0, m_infoPane->height() - kInfoTop - kInfoHeight);
    // The split's size at this first show is the base that later resizes measure growth against.
    m_splitStart = m_splitter->height();
    m_logBase = m_splitter->sizes().value(1);
    layoutInfoPane();
    // The hook runs before the selection is cleared, so the viewer already follows the drive
    // change that comes next.
    if (m_firstShowHook)
        m_firstShowHook();
    m_stopRequested = false;
    // No drive is chosen for the user: not even the system disk.
    m_drives.clearSelection();
    showCurrentRow();
    // True forces the "Select a drive" placeholder in, whatever the panel held.
    showSelectedDrive(true);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A false answer from the query keeps the window open.
    if (m_closeQuery && !m_closeQuery()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Example: a frame 759 wide gives a label 239 wide, placed from x = width − 239 to the right
    // edge.
    const int width = std::max(0, frameGeometry().width() - kProductLabelInset);
    productLabel->setGeometry(this->width() - width, 0, width, m_toolbar->height());
    // Raised so it stays above the toolbar buttons it overlaps.
    productLabel->raise();
}

void MainWindow::layoutInfoPane()
{
    // The panel takes the width and height the pane gains over its start size.
    const int width = std::max(200, m_infoPane->width() - kInfoLeft - kInfoRightMargin);
    const int height = std::max(40, m_infoPane->height() - kInfoTop - m_infoBottomMargin);
    infoPanel->setGeometry(kInfoLeft, kInfoTop, width, height);
    // The rule stretches with the panel, and the header spans the whole pane.
    if (auto *rule = m_infoPane->findChild<QWidget *>(QStringLiteral("infoRule")))
        rule->resize(width, rule->height());
    if (auto *header = m_infoPane->findChild<QLabel *>(QStringLiteral("infoHeader")))
        header->resize(m_infoPane->width(), header->height());
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only after the first show, because the bottom margin is measured then.
    if (watched == m_infoPane && event->type() == QEvent::Resize && m_shownOnce)
        layoutInfoPane();
    if (watched == m_splitter && event->type() == QEvent::Resize && m_splitStart > 0) {
        // Height the window gains goes to the panel and the log alike.
        const int height = static_cast<QResizeEvent *>(event)->size().height();
        // Example: start 444, base 95, new height 544 gives a log of 95 + 50 = 145, clamped
        // between the log pane's minimum and height − 200 = 344, so the upper part gets 544 − 145
        // − handle width.
        const int log = std::clamp(m_logBase + (height - m_splitStart) / 2, m_splitter->widget(1)->minimumHeight(),
                                   std::max(m_splitter->widget(1)->minimumHeight(), height - 200));
        m_splitter->setSizes({height - log - m_splitter->handleWidth(), log});
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = static_cast<QWidget *>(watched);
        // Only for widgets in this window, so F1 in another top-level window passes through;
        // returning true consumes the key.
        if (key->key() == Qt::Key_F1 && widget->window() == this) {
            openHelpPage();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace oblivo
