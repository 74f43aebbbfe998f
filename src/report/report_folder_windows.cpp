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

AsInvokingUser::AsInvokingUser(const InvokingUser &) {}
AsInvokingUser::~AsInvokingUser() = default;

QString makeReportFolder(const QString &folder, const InvokingUser &)
{
    if (!QDir().mkpath(folder))
        return QStringLiteral("The report folder %1 cannot be created.").arg(folder);
    return {};
}

} // namespace oblivo
