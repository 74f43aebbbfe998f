#pragma once
// Where reports go: the documents folder of the user who started the program, also when
// it runs as root through pkexec or sudo, with files owned by that user.
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace oblivo {

struct InvokingUser {
    uint32_t uid = 0;
    uint32_t gid = 0;
    QString name;
    QString home;
};

// PKEXEC_UID, else SUDO_UID, else the real user of this process.
InvokingUser invokingUser();

// The user's documents folder (XDG_DOCUMENTS_DIR of the user's user-dirs.dirs, else
// ~/Documents).
QString documentsFolderOf(const InvokingUser &user);

// "2026-12-17_053012_E_SERIAL" (UTC, letter, disk serial; characters unsafe in file names
// replaced).
QString reportBaseName(const QDateTime &time, const QString &letter, const QString &serial);

// folder/baseName.json, or folder/baseName-2.json (-3, ...) when a report of that name
// (JSON or PDF) is there already.
QString freeReportPath(const QString &folder, const QString &baseName);

// While alive, files this thread creates are created as the invoking user (Linux
// setfsuid), so root neither follows a link the user planted nor leaves root-owned files
// in the user's home. Does nothing when the process is not root.
class AsInvokingUser {
public:
    explicit AsInvokingUser(const InvokingUser &user);
    ~AsInvokingUser();
    AsInvokingUser(const AsInvokingUser &) = delete;
    AsInvokingUser &operator=(const AsInvokingUser &) = delete;

private:
    bool m_switched = false;
};

// Creates folder (and its parents) as the invoking user; empty on success, else why not.
QString makeReportFolder(const QString &folder, const InvokingUser &user);

} // namespace oblivo
