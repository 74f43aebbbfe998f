#pragma once
// How the raw volume I/O finds the volume behind a drive letter on Linux: the lettered
// drives of the volume table (mounted volumes), plus block devices bound to a letter by
// hand (unmounted volumes, which the table does not list).
#include "platform/volume_table.h"

#include <QChar>
#include <QString>

namespace oblivo {

class DriveLocator {
public:
    // Makes the raw volume I/O resolve letters here. Safe to call repeatedly.
    static void install();
    // Re-reads the volume table (the locator answers from a snapshot between refreshes).
    static void refresh();
    static VolumeTable table();

    // Binds a letter to a device; a bound letter wins over the table.
    static void bindDevice(QChar letter, const QString &device);
    static void unbind(QChar letter);
    // Binds the device to the last letter that neither the table nor a binding uses;
    // returns that letter, or a null QChar when none is left.
    static QChar bindUnlettered(const QString &device);

    // The letter for a drive given as a letter ("E", "E:"), a mount point or a device
    // path; a block device or image file that has no letter is bound to a free one,
    // a lettered one stays bound to its letter. A null QChar when it names no volume.
    static QChar letterFor(const QString &drive);
};

// Binds a device to a free letter for the lifetime of this object.
class ScopedDriveBinding {
public:
    explicit ScopedDriveBinding(const QString &device) : m_letter(DriveLocator::bindUnlettered(device)) {}
    ~ScopedDriveBinding() { if (!m_letter.isNull()) DriveLocator::unbind(m_letter); }
    ScopedDriveBinding(const ScopedDriveBinding &) = delete;
    ScopedDriveBinding &operator=(const ScopedDriveBinding &) = delete;
    QChar letter() const { return m_letter; }
private:
    QChar m_letter;
};

} // namespace oblivo
