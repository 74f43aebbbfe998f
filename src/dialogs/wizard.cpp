#include "dialogs/wizard.h"
#include "engine/erase_methods.h"
#include "fs/file_system.h"
#include "workflow/wipe_job.h"

#include "ui/ask.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace oblivo {

// The page list down the left side: one node per page, the active one bold, skipped
// ones grey. Clicking it does nothing.
class WizardRouteMap : public QWidget {
public:
    explicit WizardRouteMap(TfrmWizard *wizard)
        : QWidget(wizard)
        , m_wizard(wizard)
    {
        setFixedWidth(153);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0x1b, 0x26, 0x4a));
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor grey = palette().color(QPalette::Dark);
        for (int page = 0; page < TfrmWizard::PageCount; ++page) {
            QFont font = painter.font();
            font.setPixelSize(11);
            font.setBold(page == m_wizard->activePage());
            painter.setFont(font);
            const QColor colour = m_wizard->isPageEnabled(page) ? QColor(Qt::white) : grey;
            painter.setPen(colour);
            const int top = 16 + page * 30;
            painter.fillRect(QRect(12, top + 4, 7, 7), colour);
            painter.drawText(QRect(26, top - 2, width() - 30, 20), Qt::AlignLeft | Qt::AlignVCenter,
                             TfrmWizard::pageTitle(page));
        }
    }

private:
    TfrmWizard *m_wizard;
};

namespace {

const char *const kSubtitles[] = {
    "Select file system and format options",
    "Here you can choose erasing pattern",
    "Confirm erasing...",
};

QGroupBox *radioGroup(const QString &caption, const QStringList &items, QButtonGroup *group,
                      QWidget *parent)
{
    auto *box = new QGroupBox(caption, parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 4, 4, 4);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], box);
        group->addButton(button, int(i));
        layout->addWidget(button);
    }
    layout->addStretch();
    return box;
}

QPushButton *navButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFixedWidth(75);
    button->setAutoDefault(false);
    return button;
}

} // namespace

TfrmWizard::TfrmWizard(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWizard"));
    setWindowTitle(QStringLiteral("Wiping Disk"));
    setFixedSize(583, 339);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_routeMap = new WizardRouteMap(this);
    outer->addWidget(m_routeMap);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    outer->addLayout(right);

    m_header = new QWidget(this);
    m_header->setAutoFillBackground(true);
    m_header->setFixedHeight(58);
    auto *headerLayout = new QVBoxLayout(m_header);
    headerLayout->setContentsMargins(16, 8, 16, 6);
    m_title = new QLabel(m_header);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_subtitle = new QLabel(m_header);
    QFont subFont = m_subtitle->font();
    subFont.setPixelSize(11);
    m_subtitle->setFont(subFont);
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(m_subtitle);
    right->addWidget(m_header);
    auto *headerRule = new QFrame(this);
    headerRule->setFrameShape(QFrame::HLine);
    headerRule->setFrameShadow(QFrame::Sunken);
    right->addWidget(headerRule);

    m_pages = new QStackedWidget(this);
    right->addWidget(m_pages, 1);

    // Page 1: file system and quick format.
    auto *page1 = new QWidget;
    auto *l1 = new QVBoxLayout(page1);
    l1->setContentsMargins(24, 12, 24, 8);
    m_fileSystemGroup = new QButtonGroup(this);
    FileSystem = radioGroup(QStringLiteral(" File System "), fileSystemItems(), m_fileSystemGroup, page1);
    FileSystem->setObjectName(QStringLiteral("FileSystem"));
    l1->addWidget(FileSystem);
    OptQuickFmt = new QCheckBox(QStringLiteral("Perform Quick Format"), page1);
    OptQuickFmt->setObjectName(QStringLiteral("OptQuickFmt"));
    OptQuickFmt->setChecked(true);
    l1->addWidget(OptQuickFmt);
    l1->addStretch();
    m_pages->addWidget(page1);

    // Page 2: erasing pattern.
    auto *page2 = new QWidget;
    auto *l2 = new QVBoxLayout(page2);
    l2->setContentsMargins(8, 8, 8, 6);
    m_patternGroup = new QButtonGroup(this);
    cmbAlg = radioGroup(QStringLiteral(" Erasing Pattern "), patternItems(), m_patternGroup, page2);
    cmbAlg->setObjectName(QStringLiteral("cmbAlg"));
    // The longest method names fit the page at this size.
    QFont patternFont = cmbAlg->font();
    patternFont.setPixelSize(10);
    for (QAbstractButton *b : m_patternGroup->buttons())
        b->setFont(patternFont);
    l2->addWidget(cmbAlg);
    m_pages->addWidget(page2);

    // Page 3: typed confirmation.
    auto *page3 = new QWidget;
    auto *l3 = new QVBoxLayout(page3);
    l3->setContentsMargins(0, 12, 0, 8);
    auto *warnTitle = new QLabel(QStringLiteral("W A R N I N G !"), page3);
    QFont warnFont = warnTitle->font();
    warnFont.setPixelSize(16);
    warnTitle->setFont(warnFont);
    warnTitle->setStyleSheet(QStringLiteral("color: red;"));
    warnTitle->setAlignment(Qt::AlignCenter);
    l3->addWidget(warnTitle);
    labWarning = new QLabel(QStringLiteral("ALL DATA ON DRIVE WILL BE DESTROYED"), page3);
    labWarning->setObjectName(QStringLiteral("labWarning"));
    QFont bold = labWarning->font();
    bold.setBold(true);
    labWarning->setFont(bold);
    labWarning->setAlignment(Qt::AlignCenter);
    labWarning->setFixedWidth(417);
    labWarning->setWordWrap(true);
    l3->addWidget(labWarning, 0, Qt::AlignHCenter);
    labDisk = new QLabel(page3);
    labDisk->setObjectName(QStringLiteral("labDisk"));
    labDisk->setAlignment(Qt::AlignCenter);
    labDisk->setFixedWidth(417);
    labDisk->setWordWrap(true);
    labDisk->setTextInteractionFlags(Qt::TextSelectableByMouse);
    labDisk->hide();
    l3->addWidget(labDisk, 0, Qt::AlignHCenter);
    l3->addSpacing(12);
    edConfirm = new QLineEdit(page3);
    edConfirm->setObjectName(QStringLiteral("edConfirm"));
    edConfirm->setFixedWidth(200);
    l3->addWidget(edConfirm, 0, Qt::AlignHCenter);
    auto *instruction = new QLabel(
        QStringLiteral("Type `ERASE ALL` in the box and click Finish button to start erasing disk"), page3);
    instruction->setWordWrap(true);
    instruction->setAlignment(Qt::AlignCenter);
    l3->addWidget(instruction);
    l3->addStretch();
    m_pages->addWidget(page3);

    // Button bar.
    auto *bar = new QWidget(this);
    bar->setFixedHeight(42);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 8, 9);
    bToStart = navButton(QStringLiteral("To &Start Page"), bar);
    bToLast = navButton(QStringLiteral("To &Last Page"), bar);
    bHelp = navButton(QStringLiteral("&Help"), bar);
    bBack = navButton(QStringLiteral("< &Back"), bar);
    bNext = navButton(QStringLiteral("&Next >"), bar);
    bFinish = navButton(QStringLiteral("&Finish"), bar);
    bCancel = navButton(QStringLiteral("Cancel"), bar);
    for (QPushButton *hidden : {bToStart, bToLast, bHelp})
        hidden->hide();
    barLayout->addWidget(bToStart);
    barLayout->addWidget(bToLast);
    barLayout->addWidget(bHelp);
    barLayout->addStretch();
    barLayout->addWidget(bBack);
    barLayout->addWidget(bNext);
    barLayout->addWidget(bFinish);
    barLayout->addSpacing(8);
    barLayout->addWidget(bCancel);
    auto *barRule = new QFrame(this);
    barRule->setFrameShape(QFrame::HLine);
    barRule->setFrameShadow(QFrame::Sunken);
    right->addWidget(barRule);
    right->addWidget(bar);

    connect(bNext, &QPushButton::clicked, this, &TfrmWizard::nextClick);
    connect(bBack, &QPushButton::clicked, this, &TfrmWizard::backClick);
    connect(bFinish, &QPushButton::clicked, this, &TfrmWizard::finishClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    setFileSystemIndex(0);
    setEraseMethod(0);
    showPage(FileSystemPage);
}

TfrmWizard::~TfrmWizard()
{
    if (!m_store.storedSinceLoad())
        storeChoices();
}

void TfrmWizard::setDiskCaptionSource(std::function<QString()> source)
{
    m_diskCaption = std::move(source);
}

QString TfrmWizard::pageTitle(int page)
{
    static const char *const titles[] = {"File System", "Erasing Pattern", "Finish"};
    return page >= 0 && page < PageCount ? QString::fromLatin1(titles[page]) : QString();
}

QStringList TfrmWizard::fileSystemItems()
{
    return fs::fileSystemNames();
}

QStringList TfrmWizard::patternItems()
{
    QStringList items;
    for (int method = 0; method < kEraseMethodCount; ++method)
        items << MethodCaption(method);
    return items;
}

int TfrmWizard::fileSystemIndex() const { return m_fileSystemGroup->checkedId(); }
bool TfrmWizard::quickFormat() const { return OptQuickFmt->isChecked(); }
int TfrmWizard::eraseMethod() const { return m_patternGroup->checkedId(); }

QString TfrmWizard::fileSystemText() const
{
    const int i = fileSystemIndex();
    return i >= 0 ? fileSystemItems().value(i) : QString();
}

QString TfrmWizard::eraseMethodText() const
{
    const int i = eraseMethod();
    return i >= 0 ? patternItems().value(i) : QString();
}

void TfrmWizard::setFileSystemIndex(int index)
{
    index = clampItemIndex(index, int(fileSystemItems().size()));
    if (index >= 0)
        m_fileSystemGroup->button(index)->setChecked(true);
}

void TfrmWizard::setEraseMethod(int index)
{
    index = clampItemIndex(index, int(patternItems().size()));
    if (index >= 0)
        m_patternGroup->button(index)->setChecked(true);
}

QString TfrmWizard::warningText(const QString &diskCaption)
{
    return QStringLiteral("ALL DATA ON DRIVE ") + diskCaption + QStringLiteral("  WILL BE DESTROYED");
}

bool TfrmWizard::confirmationMatches(const QString &typed)
{
    return isEraseConfirmation(typed);
}

void TfrmWizard::setDiskDescription(const QString &text)
{
    labDisk->setText(text);
    labDisk->setVisible(!text.isEmpty());
}

bool TfrmWizard::isPageEnabled(int page) const
{
    return page >= 0 && page < PageCount && m_enabled[page];
}

bool TfrmWizard::anyPageEnabled() const
{
    return m_enabled[0] || m_enabled[1] || m_enabled[2];
}

int TfrmWizard::nextEnabledAfter(int page) const
{
    for (int p = page + 1; p < PageCount; ++p)
        if (m_enabled[p])
            return p;
    return -1;
}

int TfrmWizard::enabledBefore(int page) const
{
    for (int p = page - 1; p >= 0; --p)
        if (m_enabled[p])
            return p;
    return -1;
}

int TfrmWizard::lastEnabledPage() const
{
    return enabledBefore(PageCount);
}

void TfrmWizard::setPageEnabled(int page, bool enabled)
{
    if (page < 0 || page >= PageCount)
        return;
    m_enabled[page] = enabled;
    if (!enabled && page == m_active) {
        int to = nextEnabledAfter(page);
        if (to < 0)
            to = enabledBefore(page);
        if (to >= 0)
            showPage(to);
    } else {
        showPage(m_active);
    }
}

void TfrmWizard::selectFirstEnabledPage()
{
    const int first = nextEnabledAfter(-1);
    if (first >= 0)
        showPage(first);
}

void TfrmWizard::showPage(int page)
{
    m_active = page;
    m_pages->setCurrentIndex(page);
    m_title->setText(pageTitle(page));
    m_subtitle->setText(QString::fromLatin1(kSubtitles[page]));
    QPalette headerPalette = palette();
    if (page == PatternPage)
        headerPalette.setColor(QPalette::Window, Qt::white);
    m_header->setPalette(headerPalette);

    const bool last = page == FinishPage;
    bNext->setVisible(!last);
    bFinish->setVisible(last);
    bBack->setEnabled(enabledBefore(page) >= 0);
    const bool nextIsDefault = bNext->isVisibleTo(this) && bNext->isEnabled();
    bNext->setDefault(nextIsDefault);
    bFinish->setDefault(!nextIsDefault);
    m_routeMap->update();

    if (page == FileSystemPage)
        OptQuickFmt->setFocus();
    else if (page == FinishPage)
        edConfirm->setFocus();
}

void TfrmWizard::nextClick()
{
    if (m_active == lastEnabledPage()) {
        done(QDialog::Accepted);
        return;
    }
    const int next = nextEnabledAfter(m_active);
    if (next >= 0)
        showPage(next);
}

void TfrmWizard::backClick()
{
    const int before = enabledBefore(m_active);
    if (before >= 0)
        showPage(before);
}

void TfrmWizard::finishClick()
{
    if (!confirmationMatches(edConfirm->text())) {
        Ask::show(this, {QMessageBox::NoIcon, QString(), QStringLiteral("The text entered is not equal!"),
                         QMessageBox::Ok, QMessageBox::Ok, {}});
        edConfirm->setFocus();
        return;
    }
    done(QDialog::Accepted);
}

void TfrmWizard::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        loadChoices();
        selectFirstEnabledPage();
        const QString caption = m_diskCaption ? m_diskCaption() : QString();
        labWarning->setText(warningText(caption));
    }
    QDialog::showEvent(event);
}

void TfrmWizard::loadChoices()
{
    if (!m_store.beginLoad())
        return;
    // A negative index would leave the format without a file system or the wipe
    // without a method; keep the current choice then.
    if (const auto v = m_store.readItemIndex(option_names::FileSystem); v && *v >= 0)
        setFileSystemIndex(*v);
    if (const auto v = m_store.readChecked(option_names::OptQuickFmt))
        OptQuickFmt->setChecked(*v);
    if (const auto v = m_store.readItemIndex(option_names::cmbAlg); v && *v >= 0)
        setEraseMethod(*v);
}

void TfrmWizard::storeChoices()
{
    auto writer = m_store.beginStore();
    writer.writeItemIndex(option_names::FileSystem, fileSystemIndex());
    writer.writeChecked(option_names::OptQuickFmt, OptQuickFmt->isChecked());
    writer.writeItemIndex(option_names::cmbAlg, eraseMethod());
    if (!writer.commit() && isVisible())
        Ask::error(this, QString(), writer.failureText());
}

void TfrmWizard::done(int result)
{
    storeChoices();
    QDialog::done(result);
}

} // namespace oblivo
