#pragma once
// Drives the console formatter: builds its command, answers its questions, turns its
// percentages into progress and copies its other lines into the task log, and on its
// end decides between failed, stopped and completed.
#include "workflow/console_process.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace oblivo {

class WipeDisplay;

// True when every character is "-", "." or a decimal digit (also for the empty text).
bool isNumberText(const QString &text);
// A number text that reads as a decimal integer of at most 100.
bool isPercentText(const QString &text);
// Removes leading and trailing blanks and control characters.
QString trimControls(const QString &text);

// What one line of the formatter's output asks of the driver.
struct ReadDecision {
    enum Kind {
        Answer, // a question: write text (plus CR LF) to the formatter
        Silent, // part of a question or a warning: neither answered nor logged
        Drop,   // empty
        Percent, // progress: value
        Log     // text goes to the task log
    };
    Kind kind = Drop;
    QString text;
    int value = 0;
};

// The prompt table and the percentage and log rules, for one delivered line S.
ReadDecision decideRead(const QString &s, const QString &driveSpec, const QString &currentLabel);

// The formatter's command: the text as the log would show it, and the argument list
// actually used (no shell ever parses the text).
struct FormatCommand {
    QString text;
    QStringList arguments;
};
FormatCommand buildFormatCommand(const QString &programName, QChar drive, const QString &fileSystem,
                                 const QString &newLabel, bool quick, bool appendYes);

// The drive's volume label in upper case (the user's locale rules); empty when the drive
// is unknown or has none.
QString volumeLabelOf(QChar drive);

class FormatDriver : public QObject {
    Q_OBJECT
public:
    explicit FormatDriver(WipeDisplay &display, QObject *parent = nullptr);

    // What the workflow hands in.
    std::function<QString(QChar)> labelOf;          // volumeLabelOf
    std::function<QString()> fileSystemText;        // "NTFS", "FAT", "FAT32" or "exFAT"
    std::function<bool()> quickFormat;              // "Perform Quick Format"
    std::function<void()> startWiper;               // the continuation after success
    std::function<void(const QString &)> trayHint;  // may be empty
    QString formatterPath;                          // absolute; locateFormatter() by default
    QStringList extraArguments;                     // the pinned volume, after the standard options
    // The volume the user confirmed, as the drive table names it (Windows: its volume
    // GUID path). When set, the formatter starts only if the letter still names it.
    QString expectedDevice;

    // State shared with the workflow's handlers.
    QString driveSpec;
    QString currentLabel;
    QString newLabel;
    bool formatEnded = false;
    bool formatStopped = false;

    ConsoleProcess formatProcess;

    // Starts the formatter on drive and waits for it, keeping the event loop running.
    void runFormat(QChar drive);
    void formatterRead(const QString &S, bool StartsOnNewLine);
    void formatterEnded(int ExitCode);

    bool formatterRunning() const { return formatProcess.state() != ConsoleProcess::State::Ready; }
    FormatCommand lastCommand() const { return m_command; }

    // The console formatter's absolute path; empty when none is there. Linux: our
    // oblivo-format beside the running executable, or in ../bin, ../../bin or
    // ../libexec/oblivo relative to it. Windows: the system's format.com.
    static QString locateFormatter();
    // Its name as the log shows it: "oblivo-format", "format".
    static QString formatterName();

private:
    void showIdleToolbar();

    WipeDisplay &m_display;
    FormatCommand m_command;
};

} // namespace oblivo
