/*
 * Finds the formatter program by probing a fixed list of directories relative to the running
 * executable, returning the first candidate that is executable.
 */
#include "workflow/format_driver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace oblivo {

QString FormatDriver::locateFormatter()
{
    const QString dir = QCoreApplication::applicationDirPath();
    for (const char *rel : {".", "../bin", "../../bin", "../libexec/oblivo"}) {
        const QString path = QDir::cleanPath(dir + QLatin1Char('/') + QLatin1String(rel) + QStringLiteral("/oblivo-format"));
        if (QFileInfo(path).isExecutable())
            return path;
    }
    // An empty string means no candidate was executable, and the caller must treat that as not
    // found.
    return {};
}

QString FormatDriver::formatterName()
{
    return QStringLiteral("oblivo-format");
}

} // namespace oblivo
