#include "app/main_window.h"

#include "app/about_window.h"
#include "app/app_links.h"
#include "app/drive_watch.h"
#include "app/open_url.h"
#include "app/pictures.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/wizard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace oblivo {

namespace {

constexpr int kClientWidth = 751;
constexpr int kClientHeight = 539;
constexpr int kProductLabelInset = 520;
constexpr int kInfoTop = 168;
constexpr int kInfoLeft = 56;
constexpr int kInfoWidth = 457;
constexpr int kInfoHeight = 170;
constexpr int kIconRole = Qt::UserRole + 1;
constexpr int kLetterRole = Qt::UserRole;

QLabel *headerLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFixedHeight(20);
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, p.color(QPalette::Mid));
    p.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(p);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

QToolButton *toolButton(const QString &text, const QIcon &icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setIcon(icon);
    button->setIconSize(QSize(32, 32));
    button->setFixedSize(77, 60);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    QFont f = button->font();
    f.setPixelSize(11);
    button->setFont(f);
    return button;
}

QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(48);
    return line;
}

QLabel *pictureLabel(const QString &resource, const QRect &box, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setGeometry(box);
    label->setPixmap(renderPicture(resource, box.size()));
    label->setAlignment(Qt::AlignCenter);
    label->hide();
    return label;
}

// The drive's name as the desktop shows it: its label, or its kind, and the letter.
QString displayNameOf(const Volume &v)
{
    const QString name = v.label.isEmpty() ? diskNameFor(QString(), v.type) : v.label;
    return name + QStringLiteral(" (") + v.letter + QStringLiteral(":)");
}

bool sameDrives(const VolumeTable &a, const VolumeTable &b)
{
    const auto &x = a.volumes();
    const auto &y = b.volumes();
    if (x.size() != y.size())
        return false;
    for (qsizetype i = 0; i < x.size(); ++i) {
        if (x[i].letter != y[i].letter || x[i].device != y[i].device || x[i].label != y[i].label
            || x[i].type != y[i].type || x[i].mountPoint != y[i].mountPoint)
            return false;
    }
    return true;
}

} // namespace

TfrmMain::TfrmMain(VolumeSource source, QWidget *parent)
    : QMainWindow(parent)
    , m_volumeSource(source ? std::move(source) : VolumeSource(&VolumeTable::live))
    , m_wipeWatch(std::make_unique<TssStopWatch>())
{
    initPictures();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Oblivo  - Portable"));
    setWindowIcon(appIcon());

    buildToolbar();

    auto *central = new QWidget(this);
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(m_toolbar);

    auto *splitter = new QSplitter(Qt::Vertical, central);
    splitter->setHandleWidth(3);
    splitter->setChildrenCollapsible(false);
    auto *upper = new QWidget(splitter);
    auto *upperLayout = new QHBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->setSpacing(0);
    upperLayout->addWidget(buildDrivePane());
    upperLayout->addWidget(buildInfoPane(), 1);
    splitter->addWidget(upper);
    splitter->addWidget(buildLogPane());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    centralLayout->addWidget(splitter, 1);
    setCentralWidget(central);

    statusHelp = new QLabel(QStringLiteral("  Press F1 for Help"), this);
    // 100 pixels, or what the text needs in the desktop's font.
    statusHelp->setFixedWidth(std::max(100, statusHelp->fontMetrics().horizontalAdvance(statusHelp->text()) + 8));
    statusPanel = new QLabel(this);
    statusPanel->setObjectName(QStringLiteral("StatusLine"));
    statusPanel->setMinimumWidth(100);
    statusPanel->setMaximumWidth(700);
    statusBar()->addWidget(statusHelp);
    statusBar()->addWidget(statusPanel, 1);

    buildTray();

    resize(kClientWidth, kClientHeight);
    setMinimumSize(kClientWidth, kClientHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    splitter->setSizes({kClientHeight - 95, 95});

    qApp->installEventFilter(this);

    rebuildDriveList();
    auto *watch = new DriveWatch(this);
    connect(watch, &DriveWatch::changed, this, &TfrmMain::volumesChanged);
}

TfrmMain::~TfrmMain()
{
    qApp->removeEventFilter(this);
    ClearInfoRows();
}

void TfrmMain::buildToolbar()
{
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolbar->setFixedHeight(60);
    auto *layout = new QHBoxLayout(m_toolbar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    bStartWipe = toolButton(QStringLiteral("  Wipe Disk   "), toolbarIcon(ToolbarPicture::Wipe), m_toolbar);
    bStoped = toolButton(QStringLiteral("Stop"), toolbarIcon(ToolbarPicture::Stop), m_toolbar);
    bStoped->hide();
    bVerify = toolButton(QStringLiteral("View Data"), toolbarIcon(ToolbarPicture::View), m_toolbar);
    bRefresh = toolButton(QStringLiteral("Refresh"), toolbarIcon(ToolbarPicture::Refresh), m_toolbar);
    bOptions = toolButton(QStringLiteral("Settings"), toolbarIcon(ToolbarPicture::Settings), m_toolbar);
    bHelp = toolButton(QStringLiteral("Help"), toolbarIcon(ToolbarPicture::Help), m_toolbar);
    bClose = toolButton(QStringLiteral("Close"), toolbarIcon(ToolbarPicture::Close), m_toolbar);
    bStartWipe->setObjectName(QStringLiteral("bStartWipe"));
    bStoped->setObjectName(QStringLiteral("bStoped"));
    bVerify->setObjectName(QStringLiteral("bVerify"));
    bRefresh->setObjectName(QStringLiteral("bRefresh"));
    bOptions->setObjectName(QStringLiteral("bOptions"));
    bHelp->setObjectName(QStringLiteral("bHelp"));
    bClose->setObjectName(QStringLiteral("bClose"));

    helpMenu = new QMenu(this);
    helpMenu->addAction(QStringLiteral("Help"), this, &TfrmMain::openHelpPage);
    helpMenu->addAction(QStringLiteral("Home Page"), this, &TfrmMain::openHomePage);
    helpMenu->addAction(QStringLiteral("Licence"), this, [this] { showAbout(AboutForm::Licence); });
    helpMenu->addSeparator();
    helpMenu->addAction(QStringLiteral("About"), this, [this] { showAbout(AboutForm::About); });
    bHelp->setMenu(helpMenu);
    // The arrow opens the menu; the button itself does nothing.
    bHelp->setPopupMode(QToolButton::MenuButtonPopup);
    bHelp->setFixedSize(89, 60);

    layout->addWidget(bStartWipe);
    layout->addWidget(bStoped);
    layout->addWidget(separator(m_toolbar));
    layout->addWidget(bVerify);
    layout->addWidget(bRefresh);
    layout->addWidget(bOptions);
    layout->addWidget(separator(m_toolbar));
    layout->addWidget(bHelp);
    layout->addWidget(bClose);
    layout->addStretch(1);

    labProduct = new QLabel(QStringLiteral("       Oblivo v1.7"), m_toolbar);
    labProduct->setObjectName(QStringLiteral("labProduct"));
    labProduct->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labProduct->setContentsMargins(0, 0, 10, 0);
    labProduct->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = labProduct->font();
    f.setBold(true);
    f.setPixelSize(18);
    labProduct->setFont(f);
    QPalette p = labProduct->palette();
    p.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    labProduct->setPalette(p);

    connect(bVerify, &QToolButton::clicked, this, [this] {
        if (m_viewDataHandler)
            m_viewDataHandler();
    });
    connect(bRefresh, &QToolButton::clicked, this, &TfrmMain::refreshClick);
    connect(bOptions, &QToolButton::clicked, this, [this] {
        if (m_settings)
            m_settings->exec();
    });
    connect(bClose, &QToolButton::clicked, this, [this] {
        if (m_closeHandler)
            m_closeHandler();
        else
            close();
    });
}

QWidget *TfrmMain::buildDrivePane()
{
    auto *pane = new QWidget(this);
    pane->setFixedWidth(145);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(headerLabel(QStringLiteral("  System Local Disks"), pane));
    JvDriveList1 = new QListWidget(pane);
    JvDriveList1->setObjectName(QStringLiteral("JvDriveList1"));
    JvDriveList1->setViewMode(QListView::IconMode);
    JvDriveList1->setFlow(QListView::TopToBottom);
    JvDriveList1->setWrapping(false);
    JvDriveList1->setMovement(QListView::Static);
    JvDriveList1->setIconSize(QSize(48, 48));
    JvDriveList1->setGridSize(QSize(125, 82));
    JvDriveList1->setWordWrap(true);
    JvDriveList1->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(JvDriveList1, 1);
    connect(JvDriveList1, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (!item)
            return;
        m_selectedDrive = item->data(kLetterRole).toChar();
        runDriveSelectionSteps();
    });
    return pane;
}

QWidget *TfrmMain::buildInfoPane()
{
    m_infoPane = new QWidget(this);
    auto *header = headerLabel(QStringLiteral("  Selected Disk Informations"), m_infoPane);
    header->setGeometry(0, 0, 606, 20);
    header->setObjectName(QStringLiteral("infoHeader"));

    const QRect mainBox(56, 48, 105, 89);
    imgHD = pictureLabel(drivePictureResource(DrivePicture::HardDisk), mainBox, m_infoPane);
    imgUSB = pictureLabel(drivePictureResource(DrivePicture::Usb), mainBox, m_infoPane);
    imgZIP = pictureLabel(drivePictureResource(DrivePicture::ExternalDrive), mainBox, m_infoPane);
    imgFllopy = pictureLabel(drivePictureResource(DrivePicture::Floppy), QRect(64, 56, 89, 73), m_infoPane);
    imgMem = pictureLabel(memoryCardResource(), QRect(184, 64, 73, 57), m_infoPane);

    labDiskname = new QLabel(m_infoPane);
    labDiskname->setObjectName(QStringLiteral("labDiskname"));
    QFont bold = labDiskname->font();
    bold.setBold(true);
    labDiskname->setFont(bold);
    labDiskname->move(176, 112);

    auto *line = new QFrame(m_infoPane);
    line->setObjectName(QStringLiteral("infoRule"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(56, 136, kInfoWidth, 2);

    auto *title = new QLabel(QStringLiteral("Drive Information:"), m_infoPane);
    title->move(56, 144);

    ScrollBox1 = new QScrollArea(m_infoPane);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setGeometry(kInfoLeft, kInfoTop, kInfoWidth, kInfoHeight);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ScrollBox1->setWidgetResizable(false);
    m_infoPanel = new QWidget;
    QFont serif(QStringLiteral("serif"));
    serif.setStyleHint(QFont::Serif);
    serif.setPixelSize(13);
    m_infoPanel->setFont(serif);
    m_infoPanel->resize(kInfoWidth - 20, 10);
    ScrollBox1->setWidget(m_infoPanel);
    return m_infoPane;
}

QWidget *TfrmMain::buildLogPane()
{
    auto *pane = new QWidget(this);
    pane->setMinimumHeight(40);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ProgressBar = new QProgressBar(pane);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setFixedHeight(18);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    layout->addWidget(ProgressBar);

    TaskLog = new QTableWidget(0, 1, pane);
    TaskLog->setObjectName(QStringLiteral("ListView1"));
    TaskLog->setHorizontalHeaderLabels({QStringLiteral(" Task")});
    TaskLog->horizontalHeader()->hide();
    TaskLog->verticalHeader()->hide();
    TaskLog->setColumnWidth(0, 600);
    TaskLog->setShowGrid(true);
    TaskLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TaskLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    TaskLog->setSelectionMode(QAbstractItemView::SingleSelection);
    TaskLog->setIconSize(QSize(16, 16));
    TaskLog->verticalHeader()->setDefaultSectionSize(18);
    layout->addWidget(TaskLog, 1);
    return pane;
}

void TfrmMain::buildTray()
{
    trayIcon = new QSystemTrayIcon(trayPicture(), this);
    setTrayHint(QStringLiteral("Oblivo"));
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && isMinimized()) {
            showNormal();
            activateWindow();
        }
    });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        trayIcon->show();
}

// ---- wipe display ----

void TfrmMain::AddTaskLine(const QString &text, int icon)
{
    if (QThread::currentThread() != thread()) {
        // Blocking hand-off: the append is done, in call order, when this returns.
        runOnUiThread([this, &text, icon] { appendTaskLine(text, icon); });
        return;
    }
    appendTaskLine(text, icon);
    // Callers keep this thread busy (the formatter's wait): repaint the log now.
    QCoreApplication::processEvents();
}

void TfrmMain::appendTaskLine(const QString &text, int icon)
{
    const int row = TaskLog->rowCount();
    TaskLog->insertRow(row);
    auto *item = new QTableWidgetItem(taskLogIcon(icon == 1 ? 1 : 0), text + QLatin1Char(' '));
    item->setData(kIconRole, icon == 1 ? 1 : 0);
    TaskLog->setItem(row, 0, item);
    TaskLog->scrollToItem(item, QAbstractItemView::EnsureVisible);
}

void TfrmMain::setStatusLine(const QString &text) { statusPanel->setText(text); }
QString TfrmMain::statusLine() const { return statusPanel->text(); }
void TfrmMain::setProgressMinimum(int value) { ProgressBar->setMinimum(value); }
void TfrmMain::setProgressMaximum(int value) { ProgressBar->setMaximum(value); }
int TfrmMain::progressMinimum() const { return ProgressBar->minimum(); }
int TfrmMain::progressMaximum() const { return ProgressBar->maximum(); }
int TfrmMain::progressPosition() const { return ProgressBar->value(); }

void TfrmMain::setProgressPosition(int value)
{
    ProgressBar->setValue(value);
    if (m_wipeRunning)
        refreshTrayHint();
}

void TfrmMain::setStartWipeVisible(bool visible) { bStartWipe->setVisible(visible); }
void TfrmMain::setStartWipeEnabled(bool enabled) { bStartWipe->setEnabled(enabled); }
void TfrmMain::setStopVisible(bool visible) { bStoped->setVisible(visible); }
void TfrmMain::setVerifyEnabled(bool enabled) { bVerify->setEnabled(enabled); }
void TfrmMain::setRefreshEnabled(bool enabled)
{
    bRefresh->setEnabled(enabled);
    if (enabled && m_rebuildPending)
        volumesChanged();
}
void TfrmMain::setOptionsEnabled(bool enabled) { bOptions->setEnabled(enabled); }

void TfrmMain::setWipeRunning(bool running)
{
    m_wipeRunning = running;
    refreshTrayHint();
}

// ---- tray ----

void TfrmMain::setTrayHint(const QString &hint)
{
    m_trayHint = hint;
    trayIcon->setToolTip(hint);
}

void TfrmMain::refreshTrayHint()
{
    setTrayHint(trayHintFor(m_wipeRunning, ProgressBar->value(), ProgressBar->maximum()));
}

// ---- information panel ----

void TfrmMain::ClearInfoRows()
{
    for (int i = 0; i < kInfoSlots; ++i) {
        delete m_infoNames[i];
        delete m_infoValues[i];
        m_infoNames[i] = nullptr;
        m_infoValues[i] = nullptr;
    }
    if (m_infoPanel)
        m_infoPanel->resize(m_infoPanel->width(), 10);
}

void TfrmMain::AddInfoRow(const QString &name, const QString &value)
{
    int slot = 0;
    while (slot < kInfoSlots && m_infoNames[slot])
        ++slot;
    if (slot == kInfoSlots)
        return; // the panel is full; a further row has nowhere to go

    auto place = [this, slot](QLabel *label, QLabel *previous, int left) {
        label->setMinimumHeight(label->fontMetrics().height());
        label->adjustSize();
        const int top = previous ? previous->y() + previous->height() + 5 : 4;
        label->move(left, top);
        label->show();
    };
    auto *nameLabel = new QLabel(name, m_infoPanel);
    auto *valueLabel = new QLabel(value, m_infoPanel);
    QPalette blue = valueLabel->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    valueLabel->setPalette(blue);
    if (value.isEmpty()) {
        QFont f = nameLabel->font();
        f.setBold(true);
        nameLabel->setFont(f);
    }
    place(nameLabel, slot > 0 ? m_infoNames[slot - 1] : nullptr, 0);
    place(valueLabel, slot > 0 ? m_infoValues[slot - 1] : nullptr, 210);
    m_infoNames[slot] = nameLabel;
    m_infoValues[slot] = valueLabel;

    const int bottom = std::max(nameLabel->geometry().bottom(), valueLabel->geometry().bottom()) + 4;
    const int right = std::max(ScrollBox1->viewport()->width(), valueLabel->geometry().right() + 4);
    m_infoPanel->resize(right, std::max(bottom, m_infoPanel->height()));
}

// ---- drives ----

const Volume *TfrmMain::selectedVolume() const
{
    return m_selectedDrive.isNull() ? nullptr : m_table.byLetter(m_selectedDrive);
}

QString TfrmMain::DiskCaption() const
{
    return labDiskname->text();
}

int TfrmMain::rowOfLetter(QChar letter) const
{
    for (int row = 0; row < JvDriveList1->count(); ++row)
        if (JvDriveList1->item(row)->data(kLetterRole).toChar() == letter)
            return row;
    return -1;
}

void TfrmMain::setCurrentDrive(QChar letter)
{
    const int row = rowOfLetter(letter);
    if (row < 0)
        return;
    const QSignalBlocker block(JvDriveList1);
    JvDriveList1->setCurrentRow(row);
    m_selectedDrive = letter;
}

void TfrmMain::rebuildDriveList()
{
    const Volume *before = selectedVolume();
    const QString device = before ? before->device : QString();
    const QChar oldLetter = m_selectedDrive;

    m_table = m_volumeSource();
    const QSignalBlocker block(JvDriveList1);
    JvDriveList1->clear();
    for (const Volume &v : m_table.volumes()) {
        if (!isListedDriveType(v.type))
            continue;
        auto *item = new QListWidgetItem(driveListIcon(v.type), displayNameOf(v), JvDriveList1);
        item->setData(kLetterRole, v.letter);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        item->setToolTip(v.device + QStringLiteral(" on ") + v.mountPoint);
    }
    if (JvDriveList1->count() == 0) {
        m_selectedDrive = QChar();
        return;
    }

    // Keep the current drive. Letters follow device order, so a drive may come back
    // under another letter: follow the device, not the letter.
    QChar keep;
    if (!device.isEmpty()) {
        if (const Volume *v = m_table.byDevice(device); v && isListedDriveType(v->type))
            keep = v->letter;
    }
    if (!keep.isNull()) {
        setCurrentDrive(keep);
        // The caption names the letter; when it changed, show the new one.
        if (m_shownOnce && keep != oldLetter)
            runDriveSelectionSteps();
        return;
    }
    if (!m_shownOnce) {
        // Before the first show: the drive of the working directory, else the first.
        const QString cwd = QDir::currentPath();
        QChar initial = JvDriveList1->item(0)->data(kLetterRole).toChar();
        qsizetype best = -1;
        for (const Volume &v : m_table.volumes()) {
            const bool inside = cwd == v.mountPoint || v.mountPoint == QLatin1String("/")
                || cwd.startsWith(v.mountPoint + QLatin1Char('/'));
            if (inside && v.mountPoint.size() > best && rowOfLetter(v.letter) >= 0) {
                best = v.mountPoint.size();
                initial = v.letter;
            }
        }
        setCurrentDrive(initial);
        return;
    }
    // The current drive is gone: take the first one, and let caption, picture and the
    // viewer follow, so nothing still names a drive that is not there.
    setCurrentDrive(JvDriveList1->item(0)->data(kLetterRole).toChar());
    runDriveSelectionSteps();
}

void TfrmMain::volumesChanged()
{
    if (!bRefresh->isEnabled()) {
        m_rebuildPending = true;
        return;
    }
    m_rebuildPending = false;
    const VolumeTable fresh = m_volumeSource();
    if (!sameDrives(fresh, m_table))
        rebuildDriveList();
}

void TfrmMain::runDriveSelectionSteps()
{
    const QList<QListWidgetItem *> selected = JvDriveList1->selectedItems();
    const int index = selected.isEmpty() ? -1 : JvDriveList1->row(selected.first());

    const Volume *v = selectedVolume();
    // No such drive: the system reports "no root directory".
    const DriveType type = v ? v->type : DriveType::NoRootDir;
    const QString label = v ? v->label : QString();

    if (index != -1 && !m_selectedDrive.isNull())
        labDiskname->setText(diskCaptionFor(m_selectedDrive, label, type));

    for (QLabel *img : {imgHD, imgUSB, imgZIP, imgFllopy, imgMem})
        img->hide();
    const DrivePicture picture = drivePictureFor(m_selectedDrive, type);
    switch (picture) {
    case DrivePicture::Floppy: imgFllopy->show(); break;
    case DrivePicture::HardDisk: imgHD->show(); break;
    case DrivePicture::UsbWithCard: imgUSB->show(); imgMem->show(); break;
    case DrivePicture::Usb: imgUSB->show(); break;
    case DrivePicture::ExternalDrive: imgZIP->show(); break;
    }
    labDiskname->adjustSize();
    labDiskname->move(captionLeftFor(picture), 112);

    if (m_driveSelector && !m_selectedDrive.isNull())
        m_driveSelector(m_selectedDrive);
}

void TfrmMain::refreshClick()
{
    rebuildDriveList();
    runDriveSelectionSteps();
}

// ---- commands ----

void TfrmMain::openHelpPage() { openExternal(helpPageUrl()); }
void TfrmMain::openHomePage() { openExternal(homePageUrl()); }

void TfrmMain::reloadSettings()
{
    if (m_settings)
        m_settings->load();
}

TfrmWizard *TfrmMain::createWizard()
{
    auto *wizard = new TfrmWizard(this);
    wizard->setDiskCaptionSource([this] { return DiskCaption(); });
    return wizard;
}

void TfrmMain::showAbout(AboutForm form)
{
    TfrmAbout about(form == AboutForm::Licence ? TfrmAbout::Form::Licence : TfrmAbout::Form::About, this);
    about.exec();
}

// ---- window events ----

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The panel is 170 pixels high at the start size and takes what the window grows by.
    m_infoBottomMargin = std::max(0, m_infoPane->height() - kInfoTop - kInfoHeight);
    ScrollBox1->resize(kInfoWidth, std::max(40, m_infoPane->height() - kInfoTop - m_infoBottomMargin));
    if (m_firstShowHook)
        m_firstShowHook();
    m_stopRequested = false;
    if (rowOfLetter(QLatin1Char('C')) >= 0)
        setCurrentDrive(QLatin1Char('C'));
    // The row shown selected is the current drive's, so the caption, the picture and
    // a wipe all name the drive the user sees highlighted.
    if (JvDriveList1->count() > 0) {
        const int row = std::max(0, rowOfLetter(m_selectedDrive));
        const QSignalBlocker block(JvDriveList1);
        JvDriveList1->setCurrentRow(row);
        JvDriveList1->item(row)->setSelected(true);
    }
    runDriveSelectionSteps();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (m_closeQuery && !m_closeQuery()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TfrmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    const int width = std::max(0, frameGeometry().width() - kProductLabelInset);
    labProduct->setGeometry(this->width() - width, 0, width, m_toolbar->height());
    labProduct->raise();
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_infoPane && event->type() == QEvent::Resize) {
        // The information panel grows with the window's height.
        const int height = std::max(40, m_infoPane->height() - kInfoTop - m_infoBottomMargin);
        ScrollBox1->resize(kInfoWidth, height);
        if (auto *header = m_infoPane->findChild<QLabel *>(QStringLiteral("infoHeader")))
            header->resize(m_infoPane->width(), header->height());
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = static_cast<QWidget *>(watched);
        if (key->key() == Qt::Key_F1 && widget->window() == this) {
            openHelpPage();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace oblivo
