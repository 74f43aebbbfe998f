/*
 * Captures a chosen volume's identity, checks a later Volume against it, and carries it to the
 * formatter as command-line options. of copies the identifying fields, and mismatch compares the
 * device path, device number, uuid, size and mount point. formatterArguments writes options that
 * takeFormatterArguments reads back into a pin. Letter, label and mountDeviceNumber are not among
 * the options, so a pin rebuilt from arguments gets only device, deviceNumber, uuid, deviceSize
 * and mountPoint.
 */
#include "platform/pinned_volume.h"

namespace oblivo {

PinnedVolume PinnedVolume::of(const Volume &volume)
{
    PinnedVolume p;
    p.letter = volume.letter;
    p.device = volume.device;
    p.deviceNumber = volume.deviceNumber;
    p.uuid = volume.uuid;
    p.deviceSize = volume.deviceSize;
    p.mountPoint = volume.mountPoint;
    p.mountDeviceNumber = volume.mountDeviceNumber;
    p.label = volume.label;
    return p;
}

QString PinnedVolume::shortText() const
{
    QStringList parts;
    if (!label.isEmpty())
        parts << label;
    // A size of 0 is left out of the text.
    if (deviceSize > 0)
        parts << shortSize(deviceSize);
    parts << device;
    return parts.join(QStringLiteral(", "));
}

QString PinnedVolume::refusalText() const
{
    return QStringLiteral("Drive %1: is no longer the volume you chose (%2): nothing was written.").arg(letter).arg(shortText());
}

QString PinnedVolume::mismatch(const Volume *now) const
{
    // A null now is always refused. A pinned size of 0 skips the size check, and label, letter and
    // mountDeviceNumber are never compared.
    if (!now || now->device != device || now->deviceNumber != deviceNumber || now->uuid != uuid
        || (deviceSize > 0 && now->deviceSize != deviceSize) || now->mountPoint != mountPoint)
        return refusalText();
    return {};
}

QStringList PinnedVolume::formatterArguments() const
{
    QStringList args{QStringLiteral("/dev:") + device, QStringLiteral("/devno:") + deviceNumberText(deviceNumber)};
    // An empty uuid gives no option, so the receiving pin's uuid is left as it was.
    if (!uuid.isEmpty())
        args << QStringLiteral("/uuid:") + uuid;
    args << QStringLiteral("/size:") + QString::number(deviceSize) << QStringLiteral("/mount:") + mountPoint;
    return args;
}

bool PinnedVolume::takeFormatterArguments(QStringList &args, PinnedVolume *pin, QString *error)
{
    QStringList rest;
    for (const QString &a : args) {
        // Keeps the text after the prefix as typed, though the prefix itself matches in any case.
        auto value = [&a](const char *name) { return a.mid(int(qstrlen(name))); };
        if (a.startsWith(QLatin1String("/dev:"), Qt::CaseInsensitive)) {
            pin->device = value("/dev:");
        } else if (a.startsWith(QLatin1String("/devno:"), Qt::CaseInsensitive)) {
            // Exactly two parts are taken: "/devno:8:17" passes 8 and 17 to makeDeviceNumber,
            // while "8" or "8:17:1" fails.
            const QStringList parts = value("/devno:").split(QLatin1Char(':'));
            bool ok1 = false, ok2 = false;
            if (parts.size() == 2) {
                const quint64 major = parts[0].toULongLong(&ok1), minor = parts[1].toULongLong(&ok2);
                pin->deviceNumber = makeDeviceNumber(major, minor);
            }
            if (!ok1 || !ok2) {
                *error = QStringLiteral("Invalid parameter - %1").arg(a);
                return false;
            }
        } else if (a.startsWith(QLatin1String("/uuid:"), Qt::CaseInsensitive)) {
            pin->uuid = value("/uuid:");
        } else if (a.startsWith(QLatin1String("/size:"), Qt::CaseInsensitive)) {
            bool ok = false;
            pin->deviceSize = value("/size:").toLongLong(&ok);
            // 0 passes, which mismatch then treats as an unknown size.
            if (!ok || pin->deviceSize < 0) {
                *error = QStringLiteral("Invalid parameter - %1").arg(a);
                return false;
            }
        } else if (a.startsWith(QLatin1String("/mount:"), Qt::CaseInsensitive)) {
            pin->mountPoint = value("/mount:");
        } else {
            rest << a;
        }
    }
    // Only unrecognised arguments remain, in their order; after a malformed option args is
    // untouched, though pin fields set before it stay set.
    args = rest;
    return true;
}

} // namespace oblivo
