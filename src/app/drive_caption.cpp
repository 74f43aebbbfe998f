/*
 * Pure functions that turn a drive's type, letter and label into whether it is listed, its
 * caption, its picture and where the caption starts, plus the tray hint during a wipe. They keep
 * no state and read nothing but their arguments.
 */
#include "app/drive_caption.h"
#include "base/byte_size.h"

#include <cmath>

namespace oblivo {

bool isListedDriveType(DriveType type)
{
    switch (type) {
    case DriveType::Removable:
    case DriveType::Fixed:
    case DriveType::RamDisk:
    case DriveType::Unknown:
        return true;
    default:
        return false;
    }
}

QString diskNameFor(const QString &label, DriveType type)
{
    if (!label.isEmpty())
        return label.toUpper();
    // Only Removable is called "Removable Disk"; Fixed, RamDisk, Unknown and every other type get
    // "Local Disk".
    return type == DriveType::Removable ? QStringLiteral("Removable Disk") : QStringLiteral("Local Disk");
}

QString diskCaptionFor(QChar letter, const QString &label, DriveType type)
{
    return diskNameFor(label, type) + QStringLiteral("  (") + letter + QStringLiteral(":)");
}

DrivePicture drivePictureFor(QChar letter, DriveType type)
{
    const QChar upper = letter.toUpper();
    // This test comes first so that a removable A: or B: shows a floppy, not the picture for
    // removable drives below.
    if ((upper == QLatin1Char('A') || upper == QLatin1Char('B')) && type == DriveType::Removable)
        return DrivePicture::Floppy;
    if (type == DriveType::Fixed)
        return DrivePicture::HardDisk;
    if (type == DriveType::Removable)
        return DrivePicture::UsbWithCard;
    if (type == DriveType::RamDisk)
        return DrivePicture::Usb;
    return DrivePicture::ExternalDrive;
}

int captionLeftFor(DrivePicture picture)
{
    // Only the UsbWithCard picture pushes the caption to x 300; every other picture uses 176.
    return picture == DrivePicture::UsbWithCard ? 300 : 176;
}

QString trayHintFor(bool wipeRunning, int position, int maximum)
{
    if (!wipeRunning)
        return QStringLiteral("Oblivo");
    // An empty range has no percentage to show; call it 0 instead of dividing by zero.
    const double ratio = maximum != 0 ? double(position) / double(maximum) * 100.0 : 0.0;
    // For example, position 3 of maximum 4 gives 75.0 and "75% completed."
    const int64_t percent = roundHalfEven(ratio);
    return QString::number(percent) + QStringLiteral("% completed.");
}

} // namespace oblivo
