#pragma once
// Subcommands of oblivo-cli. Each cmd_*.cpp defines one with OBLIVO_CLI_COMMAND.
#include <QStringList>
#include <QTextStream>

namespace oblivo::cli {

struct Command {
    const char *name;
    // One line for the overview: the usage, two or more blanks, what it does.
    const char *synopsis;
    const char *help;     // the full text of "oblivo-cli help NAME"
    int (*run)(const QStringList &args); // args after the command name; returns the exit code
};

void registerCommand(const Command &command);

QTextStream &out();
QTextStream &err();

// A drive argument as messages name it before ": ": "E:" becomes "E", so that no
// message reads "E:: ...".
inline QString driveName(const QString &drive)
{
    return drive.size() == 2 && drive.at(1) == QLatin1Char(':') ? drive.left(1) : drive;
}

// The overview's lines: usage and description of each synopsis, the descriptions in
// one column.
QStringList alignedSynopses(const QList<QByteArray> &synopses);

// Exit codes shared by the subcommands.
enum ExitCode {
    ExitOk = 0,
    ExitFailed = 1,     // the operation ran and failed
    ExitUsage = 2,      // bad arguments
    ExitBadDrive = 3,   // no such drive, or not usable for this command
    ExitInterrupted = 130,
};

struct Registrar {
    explicit Registrar(const Command &command) { registerCommand(command); }
};

} // namespace oblivo::cli

#define OBLIVO_CLI_CONCAT2(a, b) a##b
#define OBLIVO_CLI_CONCAT(a, b) OBLIVO_CLI_CONCAT2(a, b)
#define OBLIVO_CLI_COMMAND(...) \
    static const ::oblivo::cli::Registrar OBLIVO_CLI_CONCAT(registrar_, __LINE__){::oblivo::cli::Command{__VA_ARGS__}}
