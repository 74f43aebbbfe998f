#include "workflow/format_driver.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace oblivo {

// The system's console formatter, by absolute path from the system directory (never
// through the search path).
QString FormatDriver::locateFormatter()
{
    wchar_t systemDir[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(systemDir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {};
    const QString path = QDir::fromNativeSeparators(QString::fromWCharArray(systemDir)) + QStringLiteral("/format.com");
    return QFileInfo(path).isFile() ? QDir::toNativeSeparators(path) : QString();
}

QString FormatDriver::formatterName()
{
    return QStringLiteral("format");
}

} // namespace oblivo
