/*
 * Entry point of oblivo-cli and its command registry. registerCommand pushes commands into a
 * shared list, and find looks them up by name. main picks the application class and handles the
 * overview, version and help forms. Otherwise it runs the named command with the remaining
 * arguments and returns that command's exit code.
 */
#include "cli/cli_command.h"
#include "engine/erase_methods.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <memory>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace oblivo::cli {

namespace {
std::vector<Command> &commands()
{
    // A function-local static is built on first use, so registerCommand works whatever the order
    // of static initialization.
    static std::vector<Command> list;
    return list;
}

void printOverview(QTextStream &s)
{
    s << "Usage: oblivo-cli COMMAND [ARGS]\n\n"
         "Drives are named by letter (E, E:), by mount point or, where a command says so,\n"
         "by block device path. Run as root for anything that reads or writes a device.\n\n"
         "Commands:\n";
    // A copy is sorted, which leaves the registration order of the list itself unchanged.
    auto sorted = commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command &a, const Command &b) { return qstrcmp(a.name, b.name) < 0; });
    QList<QByteArray> synopses;
    for (const Command &c : sorted)
        synopses.append(QByteArray(c.synopsis));
    synopses.append("help COMMAND  the details of one command");
    synopses.append("--version  the version of oblivo-cli");
    for (const QString &line : alignedSynopses(synopses))
        s << "  " << line << "\n";
    s << "\nRun \"oblivo-cli help COMMAND\" or \"oblivo-cli COMMAND --help\" for details.\n";
}

// A command's help, with "{methods}" standing for the numbered erasing methods.
QString helpText(const Command &command)
{
    QString methods;
    for (int method = 0; method < kEraseMethodCount; ++method)
        methods += QStringLiteral("  %1  %2\n").arg(method).arg(MethodCaption(method));
    // The pattern includes its line break, so the list of lines replaces the placeholder line
    // whole; help text without the placeholder comes back unchanged.
    return QString::fromUtf8(command.help).replace(QStringLiteral("{methods}\n"), methods);
}

const Command *find(const QString &name)
{
    for (const Command &c : commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}
} // namespace

// Splits each synopsis at its first run of two or more blanks and pads the usage part to the
// widest usage plus two. For example, "drives  list" and "wipe DRIVE  erase" start both
// descriptions after 12 characters.
QStringList alignedSynopses(const QList<QByteArray> &synopses)
{
    static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
    QList<std::pair<QString, QString>> parts;
    qsizetype width = 0;
    for (const QByteArray &synopsis : synopses) {
        const QString text = QString::fromUtf8(synopsis).trimmed();
        const QRegularExpressionMatch m = gap.match(text);
        const QString usage = m.hasMatch() ? text.left(m.capturedStart()) : text;
        const QString what = m.hasMatch() ? text.mid(m.capturedEnd()) : QString();
        parts.append({usage, what});
        width = std::max(width, usage.size());
    }
    QStringList lines;
    for (const auto &[usage, what] : parts)
        lines << (what.isEmpty() ? usage : usage.leftJustified(width + 2) + what);
    return lines;
}

void registerCommand(const Command &command)
{
    commands().push_back(command);
}

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

} // namespace oblivo::cli

int main(int argc, char **argv)
{
    using namespace oblivo::cli;
    // A printable report needs fonts and a paint engine: the GUI application class, on
    // the offscreen platform so that no display is needed.
    bool report = false;
    // Checked before the application exists, since the platform variable is read when the GUI
    // application is created. The prefix match also accepts forms such as "--report=FILE".
    for (int i = 1; i < argc; ++i)
        report = report || qstrncmp(argv[i], "--report", 8) == 0;
    if (report)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(report ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
    QCoreApplication::setApplicationName(QStringLiteral("Oblivo"));
    QCoreApplication::setOrganizationName(QStringLiteral("Oblivo"));
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        // No arguments at all is a usage error, so the overview goes to stderr; an explicit --help
        // prints it on stdout.
        printOverview(args.isEmpty() ? err() : out());
        return args.isEmpty() ? ExitUsage : ExitOk;
    }
    const QString name = args.takeFirst();
    if (name == QLatin1String("--version") || name == QLatin1String("-V")) {
        out() << "oblivo-cli " << OBLIVO_VERSION << "\n";
        return ExitOk;
    }
    if (name == QLatin1String("help")) {
        if (args.isEmpty()) {
            printOverview(out());
            return ExitOk;
        }
        if (const Command *c = find(args[0])) {
            out() << helpText(*c);
            return ExitOk;
        }
        err() << "oblivo-cli: unknown command \"" << args[0] << "\"\n";
        return ExitUsage;
    }
    const Command *command = find(name);
    if (!command) {
        err() << "oblivo-cli: unknown command \"" << name << "\"\n\n";
        printOverview(err());
        return ExitUsage;
    }
    // A help flag anywhere among the command's arguments shows its help instead of running it.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        out() << helpText(*command);
        return ExitOk;
    }
    const int rc = command->run(args);
    // Both streams buffer, so their text is written out before the exit code is returned.
    out().flush();
    err().flush();
    return rc;
}
