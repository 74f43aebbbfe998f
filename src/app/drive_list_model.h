#pragma once
// The main window's drive list without widgets: which drives are listed, which one is
// current, and how the current one survives a new volume table. Pure rules.
#include "platform/volume_table.h"

#include <QList>
#include <QString>

namespace oblivo {

struct DriveListEntry {
    QChar letter;
    QString name;       // the label as the desktop shows it, or the drive's kind, and the letter
    QString device;
    QString mountPoint;
    DriveType type = DriveType::Unknown;
    QString description; // "E: BACKUP (NTFS, 29.8 GB) - SanDisk Ultra, serial ..., USB, /dev/sdb1"
};

class DriveListModel {
public:
    // What a new table did to the current drive.
    enum class Change {
        Unchanged,     // same drive, same letter (or nothing was current)
        LetterMoved,   // same device, now under another letter
        Lost,          // the current drive is gone: nothing is current now
    };

    // Takes a new table; the current drive is kept by its device, not by its letter.
    Change setTable(VolumeTable table);
    const VolumeTable &table() const { return m_table; }
    const QList<DriveListEntry> &entries() const { return m_entries; }
    int rowOf(QChar letter) const;

    // The current drive; null when nothing is selected.
    QChar current() const { return m_current; }
    // False (and nothing changes) for a letter the list does not hold.
    bool select(QChar letter);
    void clearSelection() { m_current = QChar(); }
    const Volume *currentVolume() const;

    // Whether a table lists other drives than this model shows (letters, devices,
    // labels, types or mount points differ).
    bool differsFrom(const VolumeTable &table) const;

    static bool isListed(const Volume &volume);
    static QString displayName(const Volume &volume);

private:
    VolumeTable m_table;
    QList<DriveListEntry> m_entries;
    QChar m_current;
};

} // namespace oblivo
