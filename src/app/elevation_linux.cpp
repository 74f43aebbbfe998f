/*
 * Decides whether to restart the program as root through pkexec, and runs that restart.
 * offerElevation gives up without asking when the process is already root, is already the
 * restarted copy, has elevation turned off, finds no pkexec, or runs an executable that no
 * installed policy file names or that programTrustIssue objects to. Otherwise it asks, runs the
 * command from elevationCommand, waits for it and hands back its exit code.
 */
#include "app/elevation.h"

#include "ui/ask.h"
#include "platform/trusted_program.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <unistd.h>

namespace oblivo {

namespace {
// The variable elevationCommand puts on the env(1) command line for the restarted copy.
const char kElevatedMark[] = "OBLIVO_ELEVATED";
const char *const kPolicyFiles[] = {
    "/usr/share/polkit-1/actions/org.oblivo.oblivo.policy",
    "/usr/local/share/polkit-1/actions/org.oblivo.oblivo.policy",
};

QString findPkexec()
{
    for (const char *path : {"/usr/bin/pkexec", "/bin/pkexec"})
        if (QFileInfo(QString::fromLatin1(path)).isExecutable())
            return QString::fromLatin1(path);
    return {};
}

bool policyNames(const QString &exe)
{
    for (const char *path : kPolicyFiles) {
        QFile file(QString::fromLatin1(path));
        // The path must stand between '>' and '<', so a path that is only the start of a listed
        // one does not match.
        if (file.open(QIODevice::ReadOnly)
            && QString::fromUtf8(file.readAll()).contains(QLatin1Char('>') + exe + QLatin1Char('<')))
            return true;
    }
    return false;
}
} // namespace

bool offerElevation(int *exitCode)
{
    if (::geteuid() == 0 || qEnvironmentVariableIsSet(kElevatedMark)
        || qEnvironmentVariableIsSet("OBLIVO_NO_ELEVATION"))
        return false;
    const QString pkexec = findPkexec();
    if (pkexec.isEmpty())
        return false;
    // Root runs only the installed program, never a copy its user could have changed.
    const QString exe = QCoreApplication::applicationFilePath();
    if (!policyNames(exe) || !programTrustIssue(exe).isEmpty()) {
        std::fprintf(stderr, "oblivo: not the installed program (%s); start it as root to format and read drives.\n",
                     qPrintable(exe));
        return false;
    }
    if (!Ask::question(nullptr, QStringLiteral("Oblivo"),
                       QStringLiteral("Formatting and reading drives need administrator rights.\n"
                                      "Start Oblivo again with administrator rights?")))
        return false;
    const ElevationCommand command = elevationCommand(
        pkexec, exe, QProcessEnvironment::systemEnvironment(), policyNames(exe));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(command.program, command.arguments);
    if (!process.waitForStarted())
        return false;
    // Blocks with no time limit until the elevated copy exits.
    process.waitForFinished(-1);
    // A crashed child counts as exit code 1.
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1;
    // 126: the request was dismissed or refused, 127: not authorised. Go on without root.
    if (code == 126 || code == 127)
        return false;
    *exitCode = code;
    // True tells the caller to end this process with the child's code.
    return true;
}

} // namespace oblivo
