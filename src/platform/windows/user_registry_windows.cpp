#include "platform/user_registry.h"

namespace oblivo {

QString defaultUserRegistryFile()
{
    return QStringLiteral("HKEY_CURRENT_USER");
}

std::unique_ptr<QSettings> openDefaultUserRegistry()
{
    // Strings as REG_SZ, integers as REG_DWORD.
    return std::make_unique<QSettings>(defaultUserRegistryFile(), QSettings::NativeFormat);
}

} // namespace oblivo
