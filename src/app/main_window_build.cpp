// The main window's widgets: toolbar, drive pane, information pane, log pane, tray.
#include "app/main_window.h"

#include "app/app_links.h"
#include "app/pictures.h"
#include "dialogs/settings_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace oblivo {

namespace {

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

QToolButton *toolButton(const QString &text, const QIcon &icon, const char *name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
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

} // namespace

void TfrmMain::buildToolbar()
{
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolbar->setFixedHeight(60);
    auto *layout = new QHBoxLayout(m_toolbar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    bStartWipe = toolButton(QStringLiteral("  Wipe Disk   "), toolbarIcon(ToolbarPicture::Wipe), "bStartWipe", m_toolbar);
    bStoped = toolButton(QStringLiteral("Stop"), toolbarIcon(ToolbarPicture::Stop), "bStoped", m_toolbar);
    bStoped->hide();
    bVerify = toolButton(QStringLiteral("View Data"), toolbarIcon(ToolbarPicture::View), "bVerify", m_toolbar);
    bRefresh = toolButton(QStringLiteral("Refresh"), toolbarIcon(ToolbarPicture::Refresh), "bRefresh", m_toolbar);
    bOptions = toolButton(QStringLiteral("Settings"), toolbarIcon(ToolbarPicture::Settings), "bOptions", m_toolbar);
    bHelp = toolButton(QStringLiteral("Help"), toolbarIcon(ToolbarPicture::Help), "bHelp", m_toolbar);
    bClose = toolButton(QStringLiteral("Close"), toolbarIcon(ToolbarPicture::Close), "bClose", m_toolbar);

    helpMenu = new QMenu(this);
    helpMenu->addAction(QStringLiteral("Help"), this, &TfrmMain::openHelpPage);
    QAction *home = helpMenu->addAction(QStringLiteral("Home Page"), this, &TfrmMain::openHomePage);
    helpMenu->addAction(QStringLiteral("Licence"), this, [this] { showAbout(AboutForm::Licence); });
    helpMenu->addSeparator();
    helpMenu->addAction(QStringLiteral("About"), this, [this] { showAbout(AboutForm::About); });
    // There is a home page only once a site address is set.
    connect(helpMenu, &QMenu::aboutToShow, this, [home] { home->setEnabled(!homePageUrl().isEmpty()); });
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
    connect(JvDriveList1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || row >= m_drives.entries().size())
            return;
        m_drives.select(m_drives.entries()[row].letter);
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
    line->setGeometry(56, 136, 457, 2);

    auto *title = new QLabel(QStringLiteral("Drive Information:"), m_infoPane);
    title->move(56, 144);

    ScrollBox1 = new InfoPanel(m_infoPane);
    ScrollBox1->setGeometry(56, 168, 457, 170);
    m_infoPane->installEventFilter(this);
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
    // The one column takes the log's whole width, however wide the window is.
    TaskLog->horizontalHeader()->setStretchLastSection(true);
    TaskLog->verticalHeader()->hide();
    TaskLog->setShowGrid(true);
    TaskLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TaskLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    TaskLog->setSelectionMode(QAbstractItemView::SingleSelection);
    TaskLog->setIconSize(QSize(16, 16));
    TaskLog->verticalHeader()->setDefaultSectionSize(18);
    // Scrolled by pixels, so the newest line can sit wholly at the bottom.
    TaskLog->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Activation (a double-click, or Enter) on a line that names a cluster opens it.
    connect(TaskLog, &QTableWidget::itemActivated, this, [this](QTableWidgetItem *item) { taskLineActivated(item->row()); });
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

} // namespace oblivo
