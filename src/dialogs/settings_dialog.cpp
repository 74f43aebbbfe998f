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

TfrmSettings::TfrmSettings(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(432, 276);

    auto *skip = new QGroupBox(QStringLiteral(" Skip Wizard Pages "), this);
    skip->setGeometry(16, 16, 177, 113);
    auto *skipLayout = new QVBoxLayout(skip);
    cFileSystem = new QCheckBox(QStringLiteral("File System"), skip);
    cErasingPattern = new QCheckBox(QStringLiteral("Erasing Pattern"), skip);
    cConfirmation = new QCheckBox(QStringLiteral("Confirmation"), skip);
    cFileSystem->setObjectName(QStringLiteral("cFileSystem"));
    cErasingPattern->setObjectName(QStringLiteral("cErasingPattern"));
    cConfirmation->setObjectName(QStringLiteral("cConfirmation"));
    skipLayout->addWidget(cFileSystem);
    skipLayout->addWidget(cErasingPattern);
    skipLayout->addWidget(cConfirmation);

    ThreadPriority = new QGroupBox(QStringLiteral(" Thread Priority  "), this);
    ThreadPriority->setObjectName(QStringLiteral("ThreadPriority"));
    ThreadPriority->setGeometry(216, 16, 201, 177);
    auto *priorityLayout = new QVBoxLayout(ThreadPriority);
    m_priorityGroup = new QButtonGroup(this);
    const QStringList items = threadPriorityItems();
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], ThreadPriority);
        m_priorityGroup->addButton(button, i);
        m_priorityButtons.append(button);
        priorityLayout->addWidget(button);
    }
    setThreadPriorityIndex(kDefaultThreadPriority);

    auto *labelFrame = new QGroupBox(QStringLiteral(" Volume Label "), this);
    labelFrame->setGeometry(16, 136, 177, 57);
    // Empty by default: a format keeps each drive's own label.
    eVolumeLabel = new QLineEdit(labelFrame);
    eVolumeLabel->setObjectName(QStringLiteral("eVolumeLabel"));
    eVolumeLabel->setGeometry(16, 22, 121, 23);
    eVolumeLabel->installEventFilter(this);

    cVerify = new QCheckBox(QStringLiteral("Verify after wiping"), this);
    cVerify->setObjectName(QStringLiteral("cVerify"));
    cVerify->setGeometry(24, 202, 300, 22);
    cVerify->setChecked(true);

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(16, 230, 401, 2);

    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->setGeometry(233, 240, 89, 25);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setGeometry(328, 240, 89, 25);
    bCancel->setAutoDefault(false);
    connect(bCancel, &QPushButton::clicked, this, &TfrmSettings::cancel);
    // Enter typed into the label does nothing, so OK is no default button.
    bOK->setAutoDefault(false);
    bOK->setDefault(false);
    connect(bOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}

TfrmSettings::~TfrmSettings()
{
    // At the end of the run: what was loaded and not stored since is stored now.
    if (!m_store.storedSinceLoad()) {
        QString failure;
        store(&failure);
    }
}

QStringList TfrmSettings::threadPriorityItems()
{
    return {QStringLiteral("Idle"), QStringLiteral("Lowest"), QStringLiteral("Lower"),
            QStringLiteral("Normal"), QStringLiteral("Higher"), QStringLiteral("Highest")};
}

int TfrmSettings::threadPriorityIndex() const
{
    return m_priorityGroup->checkedId();
}

void TfrmSettings::setThreadPriorityIndex(int index)
{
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

bool TfrmSettings::acceptsLabelChar(QChar c)
{
    const ushort code = c.unicode();
    return code == 8 || (code >= 65 && code <= 122);
}

void TfrmSettings::load()
{
    if (!m_store.beginLoad())
        return;
    if (const auto v = m_store.readChecked(option_names::cConfirmation))
        cConfirmation->setChecked(*v);
    if (const auto v = m_store.readChecked(option_names::cErasingPattern))
        cErasingPattern->setChecked(*v);
    if (const auto v = m_store.readChecked(option_names::cFileSystem))
        cFileSystem->setChecked(*v);
    // A negative index would leave the wipe without a priority; keep the selection.
    if (const auto v = m_store.readItemIndex(option_names::ThreadPriority); v && *v >= 0)
        setThreadPriorityIndex(*v);
    if (const auto v = m_store.readText(option_names::eVolumeLabel))
        eVolumeLabel->setText(*v);
    if (const auto v = m_store.readChecked(option_names::cVerify))
        cVerify->setChecked(*v);
}

bool TfrmSettings::store(QString *failure)
{
    auto writer = m_store.beginStore();
    writer.writeChecked(option_names::cConfirmation, cConfirmation->isChecked());
    writer.writeChecked(option_names::cErasingPattern, cErasingPattern->isChecked());
    writer.writeChecked(option_names::cFileSystem, cFileSystem->isChecked());
    writer.writeItemIndex(option_names::ThreadPriority, threadPriorityIndex());
    writer.writeText(option_names::eVolumeLabel, eVolumeLabel->text());
    writer.writeChecked(option_names::cVerify, cVerify->isChecked());
    if (writer.commit())
        return true;
    *failure = writer.failureText();
    return false;
}

bool TfrmSettings::storeOptions()
{
    QString failure;
    if (store(&failure))
        return true;
    Ask::error(this, QString(), failure);
    return false;
}

TfrmSettings::Values TfrmSettings::values() const
{
    return {cFileSystem->isChecked(), cErasingPattern->isChecked(), cConfirmation->isChecked(),
            threadPriorityIndex(), eVolumeLabel->text(), cVerify->isChecked()};
}

void TfrmSettings::setValues(const Values &v)
{
    cFileSystem->setChecked(v.fileSystem);
    cErasingPattern->setChecked(v.erasingPattern);
    cConfirmation->setChecked(v.confirmation);
    setThreadPriorityIndex(v.priority);
    eVolumeLabel->setText(v.label);
    cVerify->setChecked(v.verify);
}

void TfrmSettings::cancel()
{
    // The workflow reads these controls: they go back to what was in force.
    setValues(m_shown);
    QDialog::done(QDialog::Rejected);
}

void TfrmSettings::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        load();
        m_shown = values();
    }
    QDialog::showEvent(event);
}

void TfrmSettings::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        done(QDialog::Rejected);
        return;
    }
    // Enter and Return do not close the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

bool TfrmSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == eVolumeLabel && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape)
            return false; // closes the dialog
        const QString text = key->text();
        // Control chords type control characters (Ctrl+V is character 22): dropped.
        const bool chord = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        if (chord && (!text.isEmpty() || key->key() < Qt::Key_Escape))
            return true;
        // Typed characters only: keys without text (arrows, Delete, Home) pass.
        if (!text.isEmpty() && !(text.size() == 1 && acceptsLabelChar(text[0])))
            return true;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSettings::done(int result)
{
    QString failure;
    if (!store(&failure)) {
        Ask::error(this, QString(), failure);
        // "OK" leaves the dialog open; any other way out closes it anyway.
        if (result == QDialog::Accepted)
            return;
    }
    QDialog::done(result);
}

} // namespace oblivo
