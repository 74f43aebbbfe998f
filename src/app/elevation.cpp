#include "app/elevation.h"

#include <QFileInfo>

namespace oblivo {

ElevationCommand elevationCommand(const QString &pkexec, const QString &exe,
                                  const QProcessEnvironment &env, bool policyInstalled)
{
    if (policyInstalled)
        return {pkexec, {exe}};
    QStringList args{QStringLiteral("/usr/bin/env")};
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR",
                             "QT_QPA_PLATFORM"}) {
        const QString key = QLatin1String(name);
        if (env.contains(key))
            args << key + QLatin1Char('=') + env.value(key);
    }
    // Root looks for the X cookie in its own home otherwise.
    if (!env.contains(QStringLiteral("XAUTHORITY")) && env.contains(QStringLiteral("HOME"))) {
        const QString cookie = env.value(QStringLiteral("HOME")) + QStringLiteral("/.Xauthority");
        if (QFileInfo::exists(cookie))
            args << QStringLiteral("XAUTHORITY=") + cookie;
    }
    // The restarted copy knows not to ask again.
    args << QStringLiteral("OBLIVO_ELEVATED=1") << exe;
    return {pkexec, args};
}

} // namespace oblivo
