/*
 * Works out which user started the program when it runs as root, finds that user's documents
 * folder, and creates the report folder under that user's file-system identity. invokingUser()
 * supplies the uid, gid and home. documentsFolderOf() and makeReportFolder() pass them to
 * AsInvokingUser, a scope guard. While it lives it switches only the file-system uid and gid, and
 * its destructor switches them back to root.
 */
#include "report/report_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

namespace oblivo {

namespace {

// Parses the variable as an unsigned number and leaves uid untouched when it is unset or not
// numeric, so lookups can be chained.
bool uidFromEnv(const char *name, uid_t &uid)
{
    bool ok = false;
    const uint value = qEnvironmentVariable(name).toUInt(&ok);
    if (ok)
        uid = uid_t(value);
    return ok;
}

} // namespace

InvokingUser invokingUser()
{
    uid_t uid = ::getuid();
    // The variables are consulted only when running as root. PKEXEC_UID wins, SUDO_UID is tried
    // only when it is absent, and with neither the uid stays 0.
    if (uid == 0 && !uidFromEnv("PKEXEC_UID", uid))
        uidFromEnv("SUDO_UID", uid);
    InvokingUser user;
    user.uid = uid;
    user.gid = ::getgid();
    // Without a passwd entry the gid stays the process's own, the name becomes the numeric uid
    // (e.g. "1000"), and home stays empty.
    if (const passwd *pw = ::getpwuid(uid)) {
        user.gid = pw->pw_gid;
        user.name = QString::fromLocal8Bit(pw->pw_name);
        user.home = QFile::decodeName(pw->pw_dir);
    } else {
        user.name = QString::number(uid);
    }
    return user;
}

QString documentsFolderOf(const InvokingUser &user)
{
    if (user.home.isEmpty())
        return QDir::homePath() + QStringLiteral("/Documents");
    QString folder = user.home + QStringLiteral("/Documents");
    // The user's config file is read with their permissions rather than root's.
    AsInvokingUser as(user);
    QFile dirs(user.home + QStringLiteral("/.config/user-dirs.dirs"));
    if (dirs.open(QIODevice::ReadOnly)) {
        static const QRegularExpression line(QStringLiteral("^XDG_DOCUMENTS_DIR=\"(.*)\"\\s*$"),
                                             QRegularExpression::MultilineOption);
        const auto m = line.match(QString::fromUtf8(dirs.readAll()));
        if (m.hasMatch()) {
            QString value = m.captured(1);
            value.replace(QStringLiteral("$HOME"), user.home);
            // A relative value, or one that resolves to the home itself (such as "$HOME/"), keeps
            // the default home/Documents.
            if (value.startsWith(QLatin1Char('/')) && QDir::cleanPath(value) != QDir::cleanPath(user.home))
                folder = value;
        }
    }
    return folder;
}

AsInvokingUser::AsInvokingUser(const InvokingUser &user)
{
    // Switches only when the effective uid is root and the target is not root. m_switched tells
    // the destructor whether there is anything to undo.
    if (::geteuid() != 0 || user.uid == 0)
        return;
    ::setfsgid(user.gid);
    ::setfsuid(user.uid);
    m_switched = true;
}

AsInvokingUser::~AsInvokingUser()
{
    if (!m_switched)
        return;
    ::setfsuid(0);
    ::setfsgid(0);
}

QString makeReportFolder(const QString &folder, const InvokingUser &user)
{
    // The folder is created as the invoking user. Returns an error message on failure, or an empty
    // string on success.
    AsInvokingUser as(user);
    if (!QDir().mkpath(folder))
        return QStringLiteral("The report folder %1 cannot be created.").arg(folder);
    return {};
}

} // namespace oblivo
