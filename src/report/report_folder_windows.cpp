#include "report/report_folder.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

namespace oblivo {

// Windows runs the program elevated as the same user, so the user is this process's.
InvokingUser invokingUser()
{
    InvokingUser user;
    user.name = qEnvironmentVariable("USERNAME");
    user.home = QDir::homePath();
    return user;
}

QString documentsFolderOf(const InvokingUser &)
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString reportBaseName(const QDateTime &time, const QString &letter, const QString &serial)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]+"));
    QString name = time.toUTC().toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    if (!letter.isEmpty())
        name += QLatin1Char('_') + letter.left(1).toUpper();
    QString s = serial.trimmed();
    s.replace(unsafe, QStringLiteral("-"));
    if (!s.isEmpty())
        name += QLatin1Char('_') + s.left(40);
    return name;
}

AsInvokingUser::AsInvokingUser(const InvokingUser &) {}
AsInvokingUser::~AsInvokingUser() = default;

QString makeReportFolder(const QString &folder, const InvokingUser &)
{
    if (!QDir().mkpath(folder))
        return QStringLiteral("The report folder %1 cannot be created.").arg(folder);
    return {};
}

} // namespace oblivo
