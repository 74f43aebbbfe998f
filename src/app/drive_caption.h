#pragma once
// How the main window names and pictures a drive, and the tray hint. Pure rules.
#include "platform/volume_table.h"

#include <QString>

namespace oblivo {

// Whether the drive list shows drives of this type: removable, fixed, RAM disk and
// undetermined ones; not network, CD/DVD or drives without a root directory.
bool isListedDriveType(DriveType type);

// The upper-cased label, or "Removable Disk" / "Local Disk" when there is none.
QString diskNameFor(const QString &label, DriveType type);
// name + "  (" + letter + ":)"
QString diskCaptionFor(QChar letter, const QString &label, DriveType type);

enum class DrivePicture { Floppy, HardDisk, UsbWithCard, Usb, ExternalDrive };
DrivePicture drivePictureFor(QChar letter, DriveType type);
// x of the caption label for that picture.
int captionLeftFor(DrivePicture picture);

// The tray hint: while a wipe runs, the progress percentage (halves to even) and
// "% completed."; otherwise "Oblivo".
QString trayHintFor(bool wipeRunning, int position, int maximum);

} // namespace oblivo
