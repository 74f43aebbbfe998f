/*
 * Chooses where the user registry lives: a path set through setUserRegistryFile, held under
 * registryMutex, wins over the platform default while it is non-empty. openUserRegistry copies
 * that path under the lock and opens it outside the lock, as an INI file for an override or
 * through openDefaultUserRegistry otherwise.
 */
#include "platform/user_registry.h"

#include <QMutex>

namespace oblivo {

// Realised per platform: the settings object of the real registry.
std::unique_ptr<QSettings> openDefaultUserRegistry();
QString defaultUserRegistryFile();

namespace {
QMutex registryMutex;
QString &overrideFile()
{
    static QString path;
    return path;
}
} // namespace

void setUserRegistryFile(const QString &path)
{
    QMutexLocker lock(&registryMutex);
    overrideFile() = path;
}

QString userRegistryFile()
{
    QMutexLocker lock(&registryMutex);
    return overrideFile().isEmpty() ? defaultUserRegistryFile() : overrideFile();
}

std::unique_ptr<QSettings> openUserRegistry()
{
    QString file;
    {
        QMutexLocker lock(&registryMutex);
        file = overrideFile();
    }
    if (file.isEmpty())
        return openDefaultUserRegistry();
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

} // namespace oblivo
