/*
 * Maps the program's picture kinds to paths under :/oblivo/icons/ and to icons, preferring the
 * desktop theme's icon where a theme name is given and falling back to the bundled file.
 * initPictures registers the resource once, and it has to run before any of these paths can be
 * loaded.
 */
#include "app/pictures.h"

// Q_INIT_RESOURCE has to be used outside any namespace, hence this file-level helper.
static void registerOblivoResource()
{
    Q_INIT_RESOURCE(oblivo);
}

namespace oblivo {

namespace {
QString res(const char *name)
{
    return QStringLiteral(":/oblivo/icons/") + QLatin1String(name);
}

QIcon themed(const char *themeName, const char *fallback)
{
    return QIcon::fromTheme(QLatin1String(themeName), QIcon(res(fallback)));
}
} // namespace

void initPictures()
{
    // The function-local static runs the registration once, however often initPictures is called.
    static const bool done = [] {
        registerOblivoResource();
        return true;
    }();
    Q_UNUSED(done);
}

QString drivePictureResource(DrivePicture picture)
{
    switch (picture) {
    case DrivePicture::Floppy: return res("floppy.svg");
    case DrivePicture::HardDisk: return res("hdd.svg");
    // A USB drive with a card uses the same picture as a plain USB drive.
    case DrivePicture::UsbWithCard:
    case DrivePicture::Usb: return res("usb.svg");
    // External drives fall through to the zip picture.
    case DrivePicture::ExternalDrive: break;
    }
    return res("zip.svg");
}

QString memoryCardResource()
{
    return res("card.svg");
}

QIcon toolbarIcon(ToolbarPicture picture)
{
    switch (picture) {
    case ToolbarPicture::Wipe: return QIcon(res("wipe.svg"));
    case ToolbarPicture::Stop: return themed("process-stop", "stop.svg");
    case ToolbarPicture::View: return QIcon(res("view.svg"));
    case ToolbarPicture::Refresh: return themed("view-refresh", "refresh.svg");
    case ToolbarPicture::Settings: return themed("preferences-system", "settings.svg");
    case ToolbarPicture::Help: return themed("help-contents", "help.svg");
    case ToolbarPicture::Close: return themed("application-exit", "close.svg");
    }
    return {};
}

QIcon taskLogIcon(int icon)
{
    // Any value other than 1 gets the information icon.
    return icon == 1 ? themed("dialog-warning", "warning.svg") : QIcon(res("info.svg"));
}

QIcon driveListIcon(DriveType type)
{
    switch (type) {
    case DriveType::Removable: return themed("drive-removable-media", "usb.svg");
    case DriveType::Fixed: return themed("drive-harddisk", "hdd.svg");
    // Every other drive type gets the hard-disk theme icon, with the zip picture as fallback.
    default: return themed("drive-harddisk", "zip.svg");
    }
}

QIcon trayPicture()
{
    return appIcon();
}

QIcon appIcon()
{
    return QIcon(res("app.svg"));
}

} // namespace oblivo
