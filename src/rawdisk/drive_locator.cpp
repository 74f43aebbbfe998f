/*
 * Resolves drive letters to volumes for the raw disk layer on Linux. Every function here shares
 * one mutex-guarded state: a lazily read snapshot of the volume table and a map of letters bound
 * by hand to devices. install registers locate with the raw layer once; the binding functions add
 * or drop entries, and refresh replaces the snapshot. letterFor combines both to turn a user-given
 * drive into a letter.
 */
#include "rawdisk/drive_locator.h"
#include "rawdisk/raw_disk_access.h"

#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <optional>

namespace oblivo {

namespace {

struct State {
    QMutex mutex;
    std::optional<VolumeTable> table;
    QMap<QChar, QString> bound;
};

State &state()
{
    static State s;
    return s;
}

const VolumeTable &snapshot(State &s)
{
    // Read on first use only; callers must already hold the mutex.
    if (!s.table)
        s.table = VolumeTable::live();
    return *s.table;
}

bool locate(char letter, rawdisk::VolumeLocation &location)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    const QChar key = QLatin1Char(letter);
    // A binding wins over the table; when the table does not list the device, it is reported as a
    // fixed drive with no mount point.
    if (s.bound.contains(key)) {
        location.device = QFileInfo(s.bound.value(key)).absoluteFilePath().toStdString();
        location.driveType = int(DriveType::Fixed);
        // A bound device may still be mounted somewhere: then answer as the table does.
        if (const Volume *v = snapshot(s).byDevice(s.bound.value(key))) {
            location.mountPoint = v->mountPoint.toStdString();
            location.driveType = int(v->type);
            location.fsType = v->fsName.toStdString();
            location.label = v->label.toStdString();
        }
        return true;
    }
    const Volume *v = snapshot(s).byLetter(key);
    // Remote volumes from the table are never offered for raw reads.
    if (!v || v->type == DriveType::Remote)
        return false;
    location.device = v->device.toStdString();
    location.mountPoint = v->mountPoint.toStdString();
    location.driveType = int(v->type);
    location.fsType = v->fsName.toStdString();
    location.label = v->label.toStdString();
    return true;
}

} // namespace

void DriveLocator::install()
{
    // The static is initialised once, even under concurrent calls, so the locator is registered a
    // single time.
    static const bool installed = [] {
        rawdisk::SetVolumeLocator(&locate);
        return true;
    }();
    Q_UNUSED(installed);
}

void DriveLocator::refresh()
{
    // The table is read before the lock is taken, so its slow I/O never blocks locate.
    VolumeTable fresh = VolumeTable::live();
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.table = std::move(fresh);
}

VolumeTable DriveLocator::table()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return snapshot(s);
}

void DriveLocator::bindDevice(QChar letter, const QString &device)
{
    install();
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.bound.insert(letter.toUpper(), device);
}

void DriveLocator::unbind(QChar letter)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.bound.remove(letter.toUpper());
}

QChar DriveLocator::bindUnlettered(const QString &device)
{
    install();
    State &s = state();
    QMutexLocker lock(&s.mutex);
    const VolumeTable &table = snapshot(s);
    // Searches from Z down and stops at D, so A to C are never handed out; with Z and Y in use,
    // the device gets X.
    for (char c = 'Z'; c >= 'D'; --c) {
        const QChar letter = QLatin1Char(c);
        if (!table.byLetter(letter) && !s.bound.contains(letter)) {
            s.bound.insert(letter, device);
            return letter;
        }
    }
    return {};
}

QChar DriveLocator::letterFor(const QString &drive)
{
    install();
    // Refreshed first so that resolve sees volumes mounted since the last snapshot.
    refresh();
    const VolumeTable t = table();
    if (const Volume *v = t.resolve(drive)) {
        // Pinned to its device: a volume mounted or unmounted meanwhile must not move
        // the letter to another drive between this lookup and the reads that follow.
        if (v->type != DriveType::Remote)
            bindDevice(v->letter, v->device);
        return v->letter;
    }
    const QFileInfo info(drive);
    // Only an existing non-directory path containing a slash, such as a block device or an image
    // file, gets a letter of its own.
    if (drive.contains(QLatin1Char('/')) && info.exists() && !info.isDir())
        return bindUnlettered(info.absoluteFilePath());
    return {};
}

} // namespace oblivo
