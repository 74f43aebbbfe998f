/*
 * Settings dialog for the wipe wizard: skipped pages, thread priority, a volume label and
 * verify-after-wipe, laid out at fixed positions. Each non-spontaneous show loads the stored
 * options into the controls and snapshots them. Cancel restores that snapshot. Every other way of
 * closing goes through done, which stores the controls and keeps the dialog open only when storing
 * fails on OK. The workflow reads the controls directly, and the destructor stores once more when
 * nothing has been stored since the last load.
 */
#include "dialogs/settings_dialog.h"

#include "ui/ask.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace oblivo {

SettingsDialog::SettingsDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    // Fixed size, since every child below is placed by absolute geometry.
    setFixedSize(432, 276);

    auto *skip = new QGroupBox(QStringLiteral(" Skip Wizard Pages "), this);
    skip->setGeometry(16, 16, 177, 113);
    auto *skipLayout = new QVBoxLayout(skip);
    skipFileSystemCheck = new QCheckBox(QStringLiteral("File System"), skip);
    skipPatternCheck = new QCheckBox(QStringLiteral("Erasing Pattern"), skip);
    skipConfirmationCheck = new QCheckBox(QStringLiteral("Confirmation"), skip);
    skipFileSystemCheck->setObjectName(QStringLiteral("skipFileSystemCheck"));
    skipPatternCheck->setObjectName(QStringLiteral("skipPatternCheck"));
    skipConfirmationCheck->setObjectName(QStringLiteral("skipConfirmationCheck"));
    skipLayout->addWidget(skipFileSystemCheck);
    skipLayout->addWidget(skipPatternCheck);
    skipLayout->addWidget(skipConfirmationCheck);

    priorityBox = new QGroupBox(QStringLiteral(" Thread Priority  "), this);
    priorityBox->setObjectName(QStringLiteral("priorityBox"));
    priorityBox->setGeometry(216, 16, 201, 177);
    auto *priorityLayout = new QVBoxLayout(priorityBox);
    // Each radio button's id in the group is its index in threadPriorityItems, which is what
    // threadPriorityIndex returns.
    m_priorityGroup = new QButtonGroup(this);
    const QStringList items = threadPriorityItems();
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], priorityBox);
        m_priorityGroup->addButton(button, i);
        m_priorityButtons.append(button);
        priorityLayout->addWidget(button);
    }
    // Before any load, the default priority is checked.
    setThreadPriorityIndex(kDefaultThreadPriority);

    auto *labelFrame = new QGroupBox(QStringLiteral(" Volume Label "), this);
    labelFrame->setGeometry(16, 136, 177, 57);
    // Empty by default: a format keeps each drive's own label.
    volumeLabelEdit = new QLineEdit(labelFrame);
    volumeLabelEdit->setObjectName(QStringLiteral("volumeLabelEdit"));
    volumeLabelEdit->setGeometry(16, 22, 121, 23);
    // The dialog filters the label's key presses; see eventFilter.
    volumeLabelEdit->installEventFilter(this);

    verifyCheck = new QCheckBox(QStringLiteral("Verify after wiping"), this);
    verifyCheck->setObjectName(QStringLiteral("verifyCheck"));
    verifyCheck->setGeometry(24, 202, 300, 22);
    // Verify starts checked until a stored value says otherwise.
    verifyCheck->setChecked(true);

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(16, 230, 401, 2);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(233, 240, 89, 25);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(328, 240, 89, 25);
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, &SettingsDialog::cancel);
    // Enter typed into the label does nothing, so OK is no default button.
    okButton->setAutoDefault(false);
    okButton->setDefault(false);
    // OK goes through done, which stores first.
    connect(okButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}

SettingsDialog::~SettingsDialog()
{
    // At the end of the run: what was loaded and not stored since is stored now.
    if (!m_store.storedSinceLoad()) {
        QString failure;
        // A failure here has no one to report to and is dropped.
        store(&failure);
    }
}

QStringList SettingsDialog::threadPriorityItems()
{
    return {QStringLiteral("Idle"), QStringLiteral("Lowest"), QStringLiteral("Lower"),
            QStringLiteral("Normal"), QStringLiteral("Higher"), QStringLiteral("Highest")};
}

int SettingsDialog::threadPriorityIndex() const
{
    // Returns -1 when no button is checked.
    return m_priorityGroup->checkedId();
}

void SettingsDialog::setThreadPriorityIndex(int index)
{
    // clampItemIndex decides the range; only a negative result clears the selection.
    index = clampItemIndex(index, int(m_priorityButtons.size()));
    if (index < 0) {
        // Clear the selection of an exclusive group.
        m_priorityGroup->setExclusive(false);
        for (QRadioButton *b : std::as_const(m_priorityButtons))
            b->setChecked(false);
        m_priorityGroup->setExclusive(true);
        return;
    }
    m_priorityButtons[index]->setChecked(true);
}

bool SettingsDialog::acceptsLabelChar(QChar c)
{
    const ushort code = c.unicode();
    // Accepts backspace (8) and codes 65 to 122, which run from ASCII 'A' to 'z' and so include
    // the six signs between the two alphabets.
    return code == 8 || (code >= 65 && code <= 122);
}

void SettingsDialog::load()
{
    // Nothing changes when loading cannot begin. Each option present overwrites its control, and
    // absent ones keep their current state.
    if (!m_store.beginLoad())
        return;
    if (const auto v = m_store.readChecked(option_names::skipConfirmationCheck))
        skipConfirmationCheck->setChecked(*v);
    if (const auto v = m_store.readChecked(option_names::skipPatternCheck))
        skipPatternCheck->setChecked(*v);
    if (const auto v = m_store.readChecked(option_names::skipFileSystemCheck))
        skipFileSystemCheck->setChecked(*v);
    // A negative index would leave the wipe without a priority; keep the selection.
    if (const auto v = m_store.readItemIndex(option_names::ThreadPriority); v && *v >= 0)
        setThreadPriorityIndex(*v);
    if (const auto v = m_store.readText(option_names::volumeLabelEdit))
        volumeLabelEdit->setText(*v);
    if (const auto v = m_store.readChecked(option_names::verifyCheck))
        verifyCheck->setChecked(*v);
}

bool SettingsDialog::store(QString *failure)
{
    // All six controls are written through one writer, and only the commit reports success; on
    // failure its text goes to the caller.
    auto writer = m_store.beginStore();
    writer.writeChecked(option_names::skipConfirmationCheck, skipConfirmationCheck->isChecked());
    writer.writeChecked(option_names::skipPatternCheck, skipPatternCheck->isChecked());
    writer.writeChecked(option_names::skipFileSystemCheck, skipFileSystemCheck->isChecked());
    writer.writeItemIndex(option_names::ThreadPriority, threadPriorityIndex());
    writer.writeText(option_names::volumeLabelEdit, volumeLabelEdit->text());
    writer.writeChecked(option_names::verifyCheck, verifyCheck->isChecked());
    if (writer.commit())
        return true;
    *failure = writer.failureText();
    return false;
}

bool SettingsDialog::storeOptions()
{
    QString failure;
    if (store(&failure))
        return true;
    // Same store as done, but here the failure is shown to the user.
    Ask::error(this, QString(), failure);
    return false;
}

SettingsDialog::Values SettingsDialog::values() const
{
    // Field order follows Values: file system, pattern, confirmation, priority, label, verify.
    return {skipFileSystemCheck->isChecked(), skipPatternCheck->isChecked(), skipConfirmationCheck->isChecked(),
            threadPriorityIndex(), volumeLabelEdit->text(), verifyCheck->isChecked()};
}

void SettingsDialog::setValues(const Values &v)
{
    skipFileSystemCheck->setChecked(v.fileSystem);
    skipPatternCheck->setChecked(v.erasingPattern);
    skipConfirmationCheck->setChecked(v.confirmation);
    setThreadPriorityIndex(v.priority);
    volumeLabelEdit->setText(v.label);
    verifyCheck->setChecked(v.verify);
}

void SettingsDialog::cancel()
{
    // The workflow reads these controls: they go back to what was in force.
    setValues(m_shown);
    // The base done is called directly, so a cancel stores nothing; Escape instead goes through
    // done and stores the controls as they are.
    QDialog::done(QDialog::Rejected);
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    // Only a show requested by the program loads and snapshots; a window-system reshow, such as
    // after restoring from minimized, keeps the edits in place.
    if (!event->spontaneous()) {
        load();
        m_shown = values();
    }
    QDialog::showEvent(event);
}

void SettingsDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape closes through done, so the controls are stored on the way out.
        done(QDialog::Rejected);
        return;
    }
    // Enter and Return do not close the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

bool SettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == volumeLabelEdit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape)
            return false; // closes the dialog
        const QString text = key->text();
        // Control chords type control characters (Ctrl+V is character 22): dropped.
        const bool chord = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        // A chord with text, or on a character key (codes below Qt::Key_Escape), is swallowed so
        // that no control character reaches the label.
        if (chord && (!text.isEmpty() || key->key() < Qt::Key_Escape))
            return true;
        // Typed characters only: keys without text (arrows, Delete, Home) pass.
        if (!text.isEmpty() && !(text.size() == 1 && acceptsLabelChar(text[0])))
            return true;
        // Return and Enter are eaten before the line edit sees them.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SettingsDialog::done(int result)
{
    QString failure;
    // Every close stores the controls, whatever the result.
    if (!store(&failure)) {
        Ask::error(this, QString(), failure);
        // "OK" leaves the dialog open; any other way out closes it anyway.
        if (result == QDialog::Accepted)
            return;
    }
    QDialog::done(result);
}

} // namespace oblivo
