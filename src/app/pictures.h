#pragma once
// The program's pictures: our own SVGs in the resource, or the desktop theme's icons
// where the theme has them.
#include "app/drive_caption.h"

#include <QIcon>
#include <QPixmap>

namespace oblivo {

// Registers the picture resource (it lives in a static library).
void initPictures();

QPixmap renderPicture(const QString &resource, const QSize &box); // aspect kept, centred
QString drivePictureResource(DrivePicture picture);
QString memoryCardResource();

enum class ToolbarPicture { Wipe, Stop, View, Refresh, Settings, Help, Close };
QIcon toolbarIcon(ToolbarPicture picture);
QIcon taskLogIcon(int icon); // 0 information, 1 warning
QIcon driveListIcon(DriveType type);
QIcon trayPicture();
QIcon appIcon();

} // namespace oblivo
