/*
 * Keeps the main window's drive list and its current drive without any widgets. setTable replaces
 * the table and rebuilds the entries from the listed volumes in table order. It then finds the
 * previously current drive again by its device path and reports whether that drive stayed, moved
 * to another letter or was lost. select accepts only letters held in the entries, and differsFrom
 * compares two tables position by position.
 */
#include "app/drive_list_model.h"

#include "app/drive_caption.h"

namespace oblivo {

bool DriveListModel::isListed(const Volume &volume)
{
    return isListedDriveType(volume.type);
}

QString DriveListModel::displayName(const Volume &volume)
{
    // Unlike diskNameFor, a present label keeps its own case here.
    const QString name = volume.label.isEmpty() ? diskNameFor(QString(), volume.type) : volume.label;
    return name + QStringLiteral(" (") + volume.letter + QStringLiteral(":)");
}

DriveListModel::Change DriveListModel::setTable(VolumeTable table)
{
    // The device is read before m_table is replaced, because currentVolume looks the letter up in
    // the table held now.
    const Volume *before = currentVolume();
    const QString device = before ? before->device : QString();
    const QChar oldLetter = m_current;

    m_table = std::move(table);
    m_entries.clear();
    for (const Volume &v : m_table.volumes()) {
        if (isListed(v))
            m_entries.append({v.letter, displayName(v), v.device, v.mountPoint, v.type, v.description()});
    }
    // Nothing was current, so there is nothing to follow into the new table.
    if (oldLetter.isNull())
        return Change::Unchanged;
    // Letters may move when volumes come and go: the drive is its device.
    const Volume *now = device.isEmpty() ? nullptr : m_table.byDevice(device);
    // The drive is also lost when it had no device, or when its device now has a type that is not
    // listed.
    if (!now || !isListed(*now)) {
        m_current = QChar();
        return Change::Lost;
    }
    m_current = now->letter;
    // For example, a current E: whose device is now F: sets m_current to F and reports
    // LetterMoved.
    return m_current == oldLetter ? Change::Unchanged : Change::LetterMoved;
}

int DriveListModel::rowOf(QChar letter) const
{
    for (int row = 0; row < m_entries.size(); ++row)
        if (m_entries[row].letter == letter)
            return row;
    return -1;
}

bool DriveListModel::select(QChar letter)
{
    if (rowOf(letter) < 0)
        return false;
    m_current = letter;
    return true;
}

const Volume *DriveListModel::currentVolume() const
{
    return m_current.isNull() ? nullptr : m_table.byLetter(m_current);
}

// The same volumes in another order count as different; only the fields below are compared, not
// the description.
bool DriveListModel::differsFrom(const VolumeTable &table) const
{
    const auto &x = m_table.volumes();
    const auto &y = table.volumes();
    if (x.size() != y.size())
        return true;
    for (qsizetype i = 0; i < x.size(); ++i) {
        if (x[i].letter != y[i].letter || x[i].device != y[i].device || x[i].label != y[i].label
            || x[i].type != y[i].type || x[i].mountPoint != y[i].mountPoint || x[i].fsName != y[i].fsName)
            return true;
    }
    return false;
}

} // namespace oblivo
