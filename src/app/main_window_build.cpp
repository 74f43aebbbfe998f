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

// Section header: 20 pixels high, bold white text on the palette's Mid colour.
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

// Toolbar button: 77 by 60, a 32-pixel icon above 11-pixel text, flat until hovered.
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

// The picture is rendered to the box's size and starts hidden; showSelectedDrive shows the one
// that matches.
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

void MainWindow::buildToolbar()
{
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("ToolBar1"));
    // The product label takes this height in resizeEvent.
    m_toolbar->setFixedHeight(60);
    auto *layout = new QHBoxLayout(m_toolbar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    wipeButton = toolButton(QStringLiteral("  Wipe Disk   "), toolbarIcon(ToolbarPicture::Wipe), "wipeButton", m_toolbar);
    stopButton = toolButton(QStringLiteral("Stop"), toolbarIcon(ToolbarPicture::Stop), "stopButton", m_toolbar);
    // Hidden until the busy toolbar shows it in place of "Wipe Disk".
    stopButton->hide();
    viewDataButton = toolButton(QStringLiteral("View Data"), toolbarIcon(ToolbarPicture::View), "viewDataButton", m_toolbar);
    refreshButton = toolButton(QStringLiteral("Refresh"), toolbarIcon(ToolbarPicture::Refresh), "refreshButton", m_toolbar);
    settingsButton = toolButton(QStringLiteral("Settings"), toolbarIcon(ToolbarPicture::Settings), "settingsButton", m_toolbar);
    helpButton = toolButton(QStringLiteral("Help"), toolbarIcon(ToolbarPicture::Help), "helpButton", m_toolbar);
    closeButton = toolButton(QStringLiteral("Close"), toolbarIcon(ToolbarPicture::Close), "closeButton", m_toolbar);

    helpMenu = new QMenu(this);
    helpMenu->addAction(QStringLiteral("Help"), this, &MainWindow::openHelpPage);
    QAction *home = helpMenu->addAction(QStringLiteral("Home Page"), this, &MainWindow::openHomePage);
    helpMenu->addAction(QStringLiteral("Licence"), this, [this] { showAbout(AboutForm::Licence); });
    helpMenu->addSeparator();
    helpMenu->addAction(QStringLiteral("About"), this, [this] { showAbout(AboutForm::About); });
    // There is a home page only once a site address is set.
    connect(helpMenu, &QMenu::aboutToShow, this, [home] { home->setEnabled(!homePageUrl().isEmpty()); });
    helpButton->setMenu(helpMenu);
    // The arrow opens the menu; the button itself does nothing.
    helpButton->setPopupMode(QToolButton::MenuButtonPopup);
    // Wider than the other buttons, to make room for the menu arrow.
    helpButton->setFixedSize(89, 60);

    layout->addWidget(wipeButton);
    layout->addWidget(stopButton);
    layout->addWidget(separator(m_toolbar));
    layout->addWidget(viewDataButton);
    layout->addWidget(refreshButton);
    layout->addWidget(settingsButton);
    layout->addWidget(separator(m_toolbar));
    layout->addWidget(helpButton);
    layout->addWidget(closeButton);
    // The stretch packs the buttons to the left and leaves the right for the product label.
    layout->addStretch(1);

    // A child of the toolbar but not in its layout; resizeEvent positions it over the right side.
    productLabel = new QLabel(QStringLiteral("       Oblivo v1.7"), m_toolbar);
    productLabel->setObjectName(QStringLiteral("productLabel"));
    productLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    productLabel->setContentsMargins(0, 0, 10, 0);
    // Clicks pass through to anything beneath it.
    productLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = productLabel->font();
    f.setBold(true);
    f.setPixelSize(18);
    productLabel->setFont(f);
    QPalette p = productLabel->palette();
    p.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    productLabel->setPalette(p);

    connect(viewDataButton, &QToolButton::clicked, this, [this] {
        // With no handler set, "View Data" does nothing.
        if (m_viewDataHandler)
            m_viewDataHandler();
    });
    connect(refreshButton, &QToolButton::clicked, this, &MainWindow::refreshClick);
    connect(settingsButton, &QToolButton::clicked, this, [this] {
        if (m_settings)
            m_settings->exec();
    });
    connect(closeButton, &QToolButton::clicked, this, [this] {
        // Without a handler, close() still goes through closeEvent and its close query.
        if (m_closeHandler)
            m_closeHandler();
        else
            close();
    });
}

QWidget *MainWindow::buildDrivePane()
{
    auto *pane = new QWidget(this);
    // Fixed width; the information pane next to it takes the rest.
    pane->setFixedWidth(145);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(headerLabel(QStringLiteral("  System Local Disks"), pane));
    driveListWidget = new QListWidget(pane);
    driveListWidget->setObjectName(QStringLiteral("driveListWidget"));
    // Icon mode flowing top to bottom without wrapping gives a single column of 125 by 82 cells.
    driveListWidget->setViewMode(QListView::IconMode);
    driveListWidget->setFlow(QListView::TopToBottom);
    driveListWidget->setWrapping(false);
    driveListWidget->setMovement(QListView::Static);
    driveListWidget->setIconSize(QSize(48, 48));
    driveListWidget->setGridSize(QSize(125, 82));
    driveListWidget->setWordWrap(true);
    driveListWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(driveListWidget, 1);
    connect(driveListWidget, &QListWidget::currentRowChanged, this, [this](int row) {
        // fillDriveList and showCurrentRow block this signal, so only the user's own selections
        // get here; a row outside the entries is ignored.
        if (row < 0 || row >= m_drives.entries().size())
            return;
        m_drives.select(m_drives.entries()[row].letter);
        runDriveSelectionSteps();
    });
    return pane;
}

QWidget *MainWindow::buildInfoPane()
{
    // No layout: children sit at fixed positions, and layoutInfoPane resizes the panel, rule and
    // header.
    m_infoPane = new QWidget(this);
    auto *header = headerLabel(QStringLiteral("  Selected Disk Informations"), m_infoPane);
    // 606 is the pane's start width that kInfoRightMargin is derived from.
    header->setGeometry(0, 0, 606, 20);
    header->setObjectName(QStringLiteral("infoHeader"));

    // Shared by the hard disk, USB and external drive pictures; the floppy and the memory card
    // have their own boxes, the card to the right of the USB picture.
    const QRect mainBox(56, 48, 105, 89);
    hardDiskPicture = pictureLabel(drivePictureResource(DrivePicture::HardDisk), mainBox, m_infoPane);
    usbPicture = pictureLabel(drivePictureResource(DrivePicture::Usb), mainBox, m_infoPane);
    zipPicture = pictureLabel(drivePictureResource(DrivePicture::ExternalDrive), mainBox, m_infoPane);
    floppyPicture = pictureLabel(drivePictureResource(DrivePicture::Floppy), QRect(64, 56, 89, 73), m_infoPane);
    memoryCardPicture = pictureLabel(memoryCardResource(), QRect(184, 64, 73, 57), m_infoPane);

    diskNameLabel = new QLabel(m_infoPane);
    diskNameLabel->setObjectName(QStringLiteral("diskNameLabel"));
    QFont bold = diskNameLabel->font();
    bold.setBold(true);
    diskNameLabel->setFont(bold);
    // Start position; showSelectedDrive moves it according to the picture shown.
    diskNameLabel->move(176, 112);

    auto *line = new QFrame(m_infoPane);
    line->setObjectName(QStringLiteral("infoRule"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // 457 wide, the panel's start width, and it is resized with the panel.
    line->setGeometry(56, 136, 457, 2);

    auto *title = new QLabel(QStringLiteral("Drive Information:"), m_infoPane);
    title->move(56, 144);

    infoPanel = new InfoPanel(m_infoPane);
    infoPanel->setGeometry(56, 168, 457, 170);
    // Lets eventFilter lay out the panel whenever the pane is resized.
    m_infoPane->installEventFilter(this);
    return m_infoPane;
}

QWidget *MainWindow::buildLogPane()
{
    auto *pane = new QWidget(this);
    // Also the lower bound used when eventFilter shares growth with the log.
    pane->setMinimumHeight(40);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    progressBar = new QProgressBar(pane);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setFixedHeight(18);
    // A start range only; the wipe display setters change the minimum and maximum.
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    layout->addWidget(progressBar);

    taskLog = new QTableWidget(0, 1, pane);
    taskLog->setObjectName(QStringLiteral("ListView1"));
    taskLog->setHorizontalHeaderLabels({QStringLiteral(" Task")});
    taskLog->horizontalHeader()->hide();
    // The one column takes the log's whole width, however wide the window is.
    taskLog->horizontalHeader()->setStretchLastSection(true);
    taskLog->verticalHeader()->hide();
    taskLog->setShowGrid(true);
    taskLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    taskLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    taskLog->setSelectionMode(QAbstractItemView::SingleSelection);
    taskLog->setIconSize(QSize(16, 16));
    // 18-pixel rows fit the 16-pixel icons.
    taskLog->verticalHeader()->setDefaultSectionSize(18);
    // Scrolled by pixels, so the newest line can sit wholly at the bottom.
    taskLog->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Activation (a double-click, or Enter) on a line that names a cluster opens it.
    connect(taskLog, &QTableWidget::itemActivated, this, [this](QTableWidgetItem *item) { taskLineActivated(item->row()); });
    layout->addWidget(taskLog, 1);
    return pane;
}

void MainWindow::buildTray()
{
    trayIcon = new QSystemTrayIcon(trayPicture(), this);
    setTrayHint(QStringLiteral("Oblivo"));
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A plain click restores the window only when it is minimized.
        if (reason == QSystemTrayIcon::Trigger && isMinimized()) {
            showNormal();
            activateWindow();
        }
    });
    // Created even without a tray, so setTrayHint always has an icon to set; it is shown only
    // where a tray exists.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        trayIcon->show();
}

} // namespace oblivo
