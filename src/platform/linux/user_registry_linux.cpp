#include "platform/user_registry.h"

#include <QFile>
#include <QStandardPaths>
#include <pwd.h>
#include <unistd.h>

namespace oblivo {

namespace {

// Root started with a user's environment (sudo -E) still has that user's HOME and
// XDG_CONFIG_HOME; files root made there would be root's and lock the user out of
// them. Root keeps its settings in its own home.
QString configDirectory()
{
    const uid_t uid = ::geteuid();
    if (uid == 0) {
        if (const passwd *pw = ::getpwuid(uid); pw && pw->pw_dir && *pw->pw_dir)
            return QFile::decodeName(pw->pw_dir) + QStringLiteral("/.config");
        return QStringLiteral("/root/.config");
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

} // namespace

QString defaultUserRegistryFile()
{
    return configDirectory() + QStringLiteral("/Oblivo/registry.conf");
}

std::unique_ptr<QSettings> openDefaultUserRegistry()
{
    return std::make_unique<QSettings>(defaultUserRegistryFile(), QSettings::IniFormat);
}

} // namespace oblivo
