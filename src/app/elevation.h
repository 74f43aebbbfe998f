#pragma once
// Formatting and raw reads need root. Started without it, the program offers to start
// itself again through pkexec and otherwise goes on with what it can do.
#include <QProcessEnvironment>
#include <QStringList>

namespace oblivo {

struct ElevationCommand {
    QString program;      // pkexec, by absolute path
    QStringList arguments;
};

// How to run exe as root from a session with environment env. When the polkit action
// for exe is installed (it keeps the display), pkexec runs exe itself; otherwise the
// display variables are handed over through env(1).
ElevationCommand elevationCommand(const QString &pkexec, const QString &exe,
                                  const QProcessEnvironment &env, bool policyInstalled);

// Asks and, on Yes, runs the elevated copy and waits for it. Returns true when this
// process should end (exitCode set); false to go on without root.
bool offerElevation(int *exitCode);

} // namespace oblivo
