#include "platform/volume_refusal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace oblivo {

namespace {

// The drive letter a file lies on, or a null character (a UNC path, a registry key).
QChar driveOf(const QString &file)
{
    const QString path = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    return path.size() >= 2 && path[1] == QLatin1Char(':') ? path[0].toUpper() : QChar();
}

} // namespace

QString refusalReason(const Volume &volume, const VolumeTable &, const RefusalSources &sources)
{
    if (volume.type == DriveType::Remote || volume.type == DriveType::CdRom)
        return QStringLiteral("it is not a local disk volume");
    if (volume.system)
        return QStringLiteral("it holds the running system");
    for (const QString &file : sources.protectedFiles) {
        if (!file.isEmpty() && driveOf(file) == volume.letter.toUpper())
            return QStringLiteral("it holds %1, which Oblivo is using").arg(QDir::toNativeSeparators(file));
    }
    return {};
}

RefusalSources liveRefusalSources()
{
    // Options live in the registry here, and letters are the system's own.
    RefusalSources s;
    s.protectedFiles << QCoreApplication::applicationFilePath();
    return s;
}

} // namespace oblivo
