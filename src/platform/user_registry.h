#pragma once
// The current user's registry. On Windows that is HKEY_CURRENT_USER itself; on Linux a
// per-user settings file in which every value keeps its registry key path
// ("Software/Oblivo/Options/...", "SOFTWARE/Microsoft/Windows/CurrentVersion/...").
#include <QSettings>
#include <QString>
#include <memory>

namespace oblivo {

std::unique_ptr<QSettings> openUserRegistry();

// Points the registry at another file (tests); an empty path restores the default.
void setUserRegistryFile(const QString &path);
QString userRegistryFile();

} // namespace oblivo
