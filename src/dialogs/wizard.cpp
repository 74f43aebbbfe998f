/*
 * Builds the three-page wipe wizard and drives its navigation. The constructor lays out a route
 * map on the left, a header with title and subtitle, a stack of pages and a button bar, then wires
 * Next, Back, Finish and Cancel to slots. A per-page enabled flag decides which pages Next and
 * Back land on. showPage is the one place that switches the stack and refreshes the header,
 * buttons, default button and route map, so every navigation path goes through it. The file
 * system, quick format and pattern choices are loaded from the OptionsStore in showEvent and
 * written back in done, and in the destructor when nothing was stored since the last load.
 */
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
    // Keeps only the wizard pointer and reads the active page and each page's enabled flag at
    // paint time. It holds no page state of its own, so the wizard must call update() after any
    // change, as showPage does.
    explicit WizardRouteMap(WipeWizard *wizard)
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
    // Draws one row per page, 30 px apart from y 16. For example, page 2 has top 76, its 7-px
    // square at (12, 80) and its title from x 26. The active page is bold, and a disabled page
    // uses the palette's Dark colour for both the square and the text.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor grey = palette().color(QPalette::Dark);
        for (int page = 0; page < WipeWizard::PageCount; ++page) {
            QFont font = painter.font();
            font.setPixelSize(11);
            font.setBold(page == m_wizard->activePage());
            painter.setFont(font);
            const QColor colour = m_wizard->isPageEnabled(page) ? QColor(Qt::white) : grey;
            painter.setPen(colour);
            const int top = 16 + page * 30;
            painter.fillRect(QRect(12, top + 4, 7, 7), colour);
            painter.drawText(QRect(26, top - 2, width() - 30, 20), Qt::AlignLeft | Qt::AlignVCenter,
                             WipeWizard::pageTitle(page));
        }
    }

private:
    WipeWizard *m_wizard;
};

namespace {

// Subtitles in Page order. showPage indexes them by page number, so they must stay aligned with
// the Page enum and with pageTitle.
const char *const kSubtitles[] = {
    "Select file system and format options",
    "Here you can choose erasing pattern",
    "Confirm erasing...",
};

// Button ids equal item positions, so the group's checkedId() is the item index the getters
// return, or -1 when nothing is checked.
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

// Auto-default is off so that a focused button does not take the Enter key; showPage alone decides
// whether Next or Finish is the default.
QPushButton *navButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFixedWidth(75);
    button->setAutoDefault(false);
    return button;
}

} // namespace

WipeWizard::WipeWizard(QWidget *parent)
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
    fileSystemBox = radioGroup(QStringLiteral(" File System "), fileSystemItems(), m_fileSystemGroup, page1);
    fileSystemBox->setObjectName(QStringLiteral("fileSystemBox"));
    l1->addWidget(fileSystemBox);
    quickFormatCheck = new QCheckBox(QStringLiteral("Perform Quick Format"), page1);
    quickFormatCheck->setObjectName(QStringLiteral("quickFormatCheck"));
    quickFormatCheck->setChecked(true);
    l1->addWidget(quickFormatCheck);
    l1->addStretch();
    m_pages->addWidget(page1);

    // Page 2: erasing pattern.
    auto *page2 = new QWidget;
    auto *l2 = new QVBoxLayout(page2);
    l2->setContentsMargins(8, 8, 8, 6);
    m_patternGroup = new QButtonGroup(this);
    methodBox = radioGroup(QStringLiteral(" Erasing Pattern "), patternItems(), m_patternGroup, page2);
    methodBox->setObjectName(QStringLiteral("methodBox"));
    // The longest method names fit the page at this size.
    QFont patternFont = methodBox->font();
    patternFont.setPixelSize(10);
    for (QAbstractButton *b : m_patternGroup->buttons())
        b->setFont(patternFont);
    l2->addWidget(methodBox);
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
    warningLabel = new QLabel(QStringLiteral("ALL DATA ON DRIVE WILL BE DESTROYED"), page3);
    warningLabel->setObjectName(QStringLiteral("warningLabel"));
    QFont bold = warningLabel->font();
    bold.setBold(true);
    warningLabel->setFont(bold);
    warningLabel->setAlignment(Qt::AlignCenter);
    warningLabel->setFixedWidth(417);
    warningLabel->setWordWrap(true);
    l3->addWidget(warningLabel, 0, Qt::AlignHCenter);
    diskLabel = new QLabel(page3);
    diskLabel->setObjectName(QStringLiteral("diskLabel"));
    diskLabel->setAlignment(Qt::AlignCenter);
    diskLabel->setFixedWidth(417);
    diskLabel->setWordWrap(true);
    diskLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    diskLabel->hide();
    l3->addWidget(diskLabel, 0, Qt::AlignHCenter);
    l3->addSpacing(12);
    confirmationEdit = new QLineEdit(page3);
    confirmationEdit->setObjectName(QStringLiteral("confirmationEdit"));
    confirmationEdit->setFixedWidth(200);
    l3->addWidget(confirmationEdit, 0, Qt::AlignHCenter);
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
    firstPageButton = navButton(QStringLiteral("To &Start Page"), bar);
    lastPageButton = navButton(QStringLiteral("To &Last Page"), bar);
    helpButton = navButton(QStringLiteral("&Help"), bar);
    backButton = navButton(QStringLiteral("< &Back"), bar);
    nextButton = navButton(QStringLiteral("&Next >"), bar);
    finishButton = navButton(QStringLiteral("&Finish"), bar);
    cancelButton = navButton(QStringLiteral("Cancel"), bar);
    for (QPushButton *hidden : {firstPageButton, lastPageButton, helpButton})
        hidden->hide();
    barLayout->addWidget(firstPageButton);
    barLayout->addWidget(lastPageButton);
    barLayout->addWidget(helpButton);
    barLayout->addStretch();
    barLayout->addWidget(backButton);
    barLayout->addWidget(nextButton);
    barLayout->addWidget(finishButton);
    barLayout->addSpacing(8);
    barLayout->addWidget(cancelButton);
    auto *barRule = new QFrame(this);
    barRule->setFrameShape(QFrame::HLine);
    barRule->setFrameShadow(QFrame::Sunken);
    right->addWidget(barRule);
    right->addWidget(bar);

    connect(nextButton, &QPushButton::clicked, this, &WipeWizard::nextClick);
    connect(backButton, &QPushButton::clicked, this, &WipeWizard::backClick);
    connect(finishButton, &QPushButton::clicked, this, &WipeWizard::finishClick);
    // QDialog::reject calls the overridden done, so the choices are stored on Cancel as well.
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Checking item 0 in both groups makes fileSystemIndex and eraseMethod valid before any stored
    // choice is loaded. showPage then fills the header and buttons for the first page.
    setFileSystemIndex(0);
    setEraseMethod(0);
    showPage(FileSystemPage);
}

WipeWizard::~WipeWizard()
{
    // done already stores on every close, so this covers a wizard that is destroyed without being
    // closed. It stores only when the store reports nothing stored since the last load, and an
    // error message appears only if the wizard is still visible.
    if (!m_store.storedSinceLoad())
        storeChoices();
}

void WipeWizard::setDiskCaptionSource(std::function<QString()> source)
{
    m_diskCaption = std::move(source);
}

QString WipeWizard::pageTitle(int page)
{
    static const char *const titles[] = {"File System", "Erasing Pattern", "Finish"};
    // A page outside 0..2 gives an empty title instead of reading past the array.
    return page >= 0 && page < PageCount ? QString::fromLatin1(titles[page]) : QString();
}

QStringList WipeWizard::fileSystemItems()
{
    return fs::fileSystemNames();
}

QStringList WipeWizard::patternItems()
{
    QStringList items;
    // One entry per method index, so a radio button's id is also the method number that
    // MethodCaption and BuildPasses take.
    for (int method = 0; method < kEraseMethodCount; ++method)
        items << MethodCaption(method);
    return items;
}

int WipeWizard::fileSystemIndex() const { return m_fileSystemGroup->checkedId(); }
bool WipeWizard::quickFormat() const { return quickFormatCheck->isChecked(); }
int WipeWizard::eraseMethod() const { return m_patternGroup->checkedId(); }

QString WipeWizard::fileSystemText() const
{
    const int i = fileSystemIndex();
    // The i >= 0 test covers checkedId's -1 when no button is checked. QStringList::value returns
    // an empty string for an index past the end of the list.
    return i >= 0 ? fileSystemItems().value(i) : QString();
}

QString WipeWizard::eraseMethodText() const
{
    const int i = eraseMethod();
    return i >= 0 ? patternItems().value(i) : QString();
}

void WipeWizard::setFileSystemIndex(int index)
{
    // A button is checked only when clampItemIndex returns a non-negative index. Checking one
    // radio button in the exclusive group unchecks the others.
    index = clampItemIndex(index, int(fileSystemItems().size()));
    if (index >= 0)
        m_fileSystemGroup->button(index)->setChecked(true);
}

void WipeWizard::setEraseMethod(int index)
{
    index = clampItemIndex(index, int(patternItems().size()));
    if (index >= 0)
        m_patternGroup->button(index)->setChecked(true);
}

QString WipeWizard::warningText(const QString &diskCaption)
{
    return QStringLiteral("ALL DATA ON DRIVE ") + diskCaption + QStringLiteral("  WILL BE DESTROYED");
}

bool WipeWizard::confirmationMatches(const QString &typed)
{
    return isEraseConfirmation(typed);
}

void WipeWizard::setDiskDescription(const QString &text)
{
    diskLabel->setText(text);
    diskLabel->setVisible(!text.isEmpty());
}

bool WipeWizard::isPageEnabled(int page) const
{
    return page >= 0 && page < PageCount && m_enabled[page];
}

bool WipeWizard::anyPageEnabled() const
{
    return m_enabled[0] || m_enabled[1] || m_enabled[2];
}

// Scans upward from page + 1 and returns -1 when no later page is enabled, so nextEnabledAfter(-1)
// gives the first enabled page. Example: with flags {false, true, true}, the page after 0 is 1.
int WipeWizard::nextEnabledAfter(int page) const
{
    for (int p = page + 1; p < PageCount; ++p)
        if (m_enabled[p])
            return p;
    return -1;
}

int WipeWizard::enabledBefore(int page) const
{
    for (int p = page - 1; p >= 0; --p)
        if (m_enabled[p])
            return p;
    return -1;
}

int WipeWizard::lastEnabledPage() const
{
    // Scans down from the last page. With only pages 0 and 1 enabled this returns 1, so Next on
    // page 1 accepts the wizard.
    return enabledBefore(PageCount);
}

void WipeWizard::setPageEnabled(int page, bool enabled)
{
    if (page < 0 || page >= PageCount)
        return;
    m_enabled[page] = enabled;
    // Turning off the active page moves to the next enabled page, or else the previous one; if
    // none is left, the stack keeps showing the disabled page. Any other change re-shows the
    // active page so that Back's state and the route map reflect the new flags.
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

void WipeWizard::selectFirstEnabledPage()
{
    const int first = nextEnabledAfter(-1);
    if (first >= 0)
        showPage(first);
}

void WipeWizard::showPage(int page)
{
    m_active = page;
    m_pages->setCurrentIndex(page);
    m_title->setText(pageTitle(page));
    m_subtitle->setText(QString::fromLatin1(kSubtitles[page]));
    QPalette headerPalette = palette();
    // The pattern page gets a white header. Every other page takes the dialog's own palette, which
    // also undoes the white after leaving the pattern page.
    if (page == PatternPage)
        headerPalette.setColor(QPalette::Window, Qt::white);
    m_header->setPalette(headerPalette);

    // Only the Finish page shows Finish, and every other page shows Next. This holds even when the
    // later pages are disabled, in which case Next does the accepting.
    const bool last = page == FinishPage;
    nextButton->setVisible(!last);
    finishButton->setVisible(last);
    backButton->setEnabled(enabledBefore(page) >= 0);
    // isVisibleTo is used because showPage also runs from the constructor and from setPageEnabled
    // before the dialog is shown. Whichever of Next and Finish is not made default becomes
    // default, so Enter goes to one of them.
    const bool nextIsDefault = nextButton->isVisibleTo(this) && nextButton->isEnabled();
    nextButton->setDefault(nextIsDefault);
    finishButton->setDefault(!nextIsDefault);
    m_routeMap->update();

    if (page == FileSystemPage)
        quickFormatCheck->setFocus();
    else if (page == FinishPage)
        confirmationEdit->setFocus();
}

void WipeWizard::nextClick()
{
    // When the active page is the last enabled one, Next accepts at once. This is how the wizard
    // finishes with the Finish page switched off, and no typed confirmation is checked on this
    // path.
    if (m_active == lastEnabledPage()) {
        done(QDialog::Accepted);
        return;
    }
    const int next = nextEnabledAfter(m_active);
    if (next >= 0)
        showPage(next);
}

void WipeWizard::backClick()
{
    const int before = enabledBefore(m_active);
    if (before >= 0)
        showPage(before);
}

void WipeWizard::finishClick()
{
    // On a mismatch a message is shown and the dialog stays open with focus back in the box; only
    // a match reaches done(Accepted).
    if (!confirmationMatches(confirmationEdit->text())) {
        Ask::show(this, {QMessageBox::NoIcon, QString(), QStringLiteral("The text entered is not equal!"),
                         QMessageBox::Ok, QMessageBox::Ok, {}});
        confirmationEdit->setFocus();
        return;
    }
    done(QDialog::Accepted);
}

void WipeWizard::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show requested by the program reloads the choices, jumps to the first
    // enabled page and rebuilds the warning with the current drive caption.
    if (!event->spontaneous()) {
        loadChoices();
        selectFirstEnabledPage();
        // Without a caption source, the warning is built with an empty caption.
        const QString caption = m_diskCaption ? m_diskCaption() : QString();
        warningLabel->setText(warningText(caption));
    }
    QDialog::showEvent(event);
}

void WipeWizard::loadChoices()
{
    // If the store cannot begin loading, the controls keep whatever they already hold.
    if (!m_store.beginLoad())
        return;
    // A negative index would leave the format without a file system or the wipe
    // without a method; keep the current choice then.
    if (const auto v = m_store.readItemIndex(option_names::FileSystem); v && *v >= 0)
        setFileSystemIndex(*v);
    if (const auto v = m_store.readChecked(option_names::quickFormatCheck))
        quickFormatCheck->setChecked(*v);
    if (const auto v = m_store.readItemIndex(option_names::methodBox); v && *v >= 0)
        setEraseMethod(*v);
}

void WipeWizard::storeChoices()
{
    // All three values go into one writer and are committed together. A failed commit shows the
    // store's failure text only while the wizard is visible.
    auto writer = m_store.beginStore();
    writer.writeItemIndex(option_names::FileSystem, fileSystemIndex());
    writer.writeChecked(option_names::quickFormatCheck, quickFormatCheck->isChecked());
    writer.writeItemIndex(option_names::methodBox, eraseMethod());
    if (!writer.commit() && isVisible())
        Ask::error(this, QString(), writer.failureText());
}

void WipeWizard::done(int result)
{
    // Stores before QDialog::done hides the dialog, so a write error can still be shown over the
    // visible wizard. This runs for Finish, the accepting Next and Cancel alike.
    storeChoices();
    QDialog::done(result);
}

} // namespace oblivo
