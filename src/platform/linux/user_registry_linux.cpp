#include "platform/user_registry.h"

#include <QStandardPaths>

namespace oblivo {

QString defaultUserRegistryFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Oblivo/registry.conf");
}

std::unique_ptr<QSettings> openDefaultUserRegistry()
{
    return std::make_unique<QSettings>(defaultUserRegistryFile(), QSettings::IniFormat);
}

} // namespace oblivo
