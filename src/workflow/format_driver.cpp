/*
 * Classifies the formatter's output and runs it. decideRead maps each delivered line to an answer,
 * a silent skip, a drop, a percentage or a log entry, and buildFormatCommand gives both the
 * loggable text and the real argument list. runFormat refuses an untrusted program or a moved
 * drive letter, starts formatProcess and keeps the event loop running until it ends. Meanwhile
 * formatterRead answers and reports each line, and formatterEnded settles the outcome.
 */
#include "workflow/format_driver.h"
#include "workflow/replace_all.h"
#include "formatter/protocol.h"
#include "engine/wipe_display.h"
#include "platform/trusted_program.h"
#include "platform/volume_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

namespace oblivo {

namespace {

using namespace formatter_protocol;

// Lowers only A to Z, so prompt matching does not depend on the locale; other letters stay as they
// are.
QString asciiLower(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return out;
}

// A prompt as the driver compares it: lower case, trimmed.
QString promptKey(const char *prompt)
{
    return trimControls(asciiLower(QString::fromLatin1(prompt)));
}

} // namespace

bool isNumberText(const QString &text)
{
    for (QChar c : text)
        if (!(c == QLatin1Char('-') || c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return false;
    return true;
}

QString trimControls(const QString &text)
{
    // Code points 0 to 32 count as blank, so spaces, tabs, CR, LF and the other control characters
    // below space are cut from both ends.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

bool isPercentText(const QString &text)
{
    // The text may hold only digits, '-' and '.', and toInt must accept it: "45" gives true, while
    // "101", "1.5" and empty text give false.
    const QString t = trimControls(text);
    if (!isNumberText(t))
        return false;
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    return ok && v <= 100;
}

ReadDecision decideRead(const QString &s, const QString &driveSpec, const QString &currentLabel)
{
    ReadDecision d;
    // Prompts are matched on this form: ASCII lower case, outer blanks trimmed, and every CR and
    // LF removed.
    const QString cleaned = replaceAll(replaceAll(trimControls(asciiLower(s)), QStringLiteral("\n"), QString()),
                                       QStringLiteral("\r"), QString());
    // Each row pairs a prompt with its reply. The current-label prompt carries the lowercased
    // drive spec, and the new-label prompt is listed for both label lengths. An empty reply sends
    // only CR LF.
    const struct {
        QString prompt;
        QString answer;
    } table[] = {
        {promptKey(kProceedPrompt), QStringLiteral("Y")},
        {promptKey(kCurrentLabelPrompt).arg(asciiLower(driveSpec)), currentLabel},
        {promptKey(kInsertDiskPrompt), QString()},
        {promptKey(kNewLabelPrompt).arg(kLongLabelLength), currentLabel},
        {promptKey(kNewLabelPrompt).arg(kShortLabelLength), currentLabel},
        {promptKey(kFormatAnotherPrompt), QStringLiteral("N")},
        {promptKey(kQuickFormatAnotherPrompt), QStringLiteral("N")},
    };
    // Only a whole-line match is answered; a prompt with more text around it falls through to the
    // rules below.
    for (const auto &row : table) {
        if (cleaned == row.prompt) {
            d.kind = ReadDecision::Answer;
            d.text = row.answer;
            return d;
        }
    }
    // Silent parts match anywhere in the cleaned line and are checked before the empty and percent
    // rules.
    for (const char *part : kSilentParts) {
        if (cleaned.contains(QLatin1String(part))) {
            d.kind = ReadDecision::Silent;
            return d;
        }
    }
    if (trimControls(s).isEmpty())
        return d; // Drop
    // The token is the raw line up to its first space: "45 percent completed" gives "45" and
    // Percent 45.
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    const QString token = blank < 0 ? s : s.left(blank);
    if (isPercentText(token)) {
        d.kind = ReadDecision::Percent;
        d.value = trimControls(token).toInt();
        return d;
    }
    qsizetype skip = 0;
    // Up to 11 leading spaces are cut from a logged line, so a line with 12 keeps one.
    while (skip < 11 && skip < s.size() && s[skip] == QLatin1Char(' '))
        ++skip;
    d.kind = ReadDecision::Log;
    d.text = s.mid(skip);
    return d;
}

FormatCommand buildFormatCommand(const QString &programName, QChar drive, const QString &fileSystem,
                                 const QString &newLabel, bool quick, bool appendYes)
{
    FormatCommand c;
    const QString driveText = QString(drive) + QLatin1Char(':');
    const QString label = trimControls(newLabel);
    const QString quickText = quick ? QStringLiteral("/q") : QString();
    // The text comes from a template whose placeholders are replaced one by one; without quick,
    // the $quick slot leaves a double space.
    QString text = programName + QStringLiteral(" $drive /FS:$filesystem /v:$volname $quick /x")
        + (appendYes ? QStringLiteral(" /y") : QString());
    text = replaceAll(text, QStringLiteral("$drive"), driveText);
    text = replaceAll(text, QStringLiteral("$filesystem"), fileSystem);
    text = replaceAll(text, QStringLiteral("$volname"), label);
    text = replaceAll(text, QStringLiteral("$quick"), quickText);
    c.text = text;
    // The arguments are built separately, so a label with spaces stays one argument: drive E,
    // NTFS, label " Data " and quick give E:, /FS:NTFS, /v:Data, /q and /x.
    c.arguments << driveText << QStringLiteral("/FS:") + fileSystem << QStringLiteral("/v:") + label;
    if (quick)
        c.arguments << quickText;
    c.arguments << QStringLiteral("/x");
    if (appendYes)
        c.arguments << QStringLiteral("/y");
    return c;
}

QString volumeLabelOf(QChar drive)
{
    // Reads the live volume table on each call and matches the letter in upper case.
    const VolumeTable table = VolumeTable::live();
    const Volume *v = table.byLetter(drive.toUpper());
    return v ? QLocale().toUpper(v->label) : QString();
}

FormatDriver::FormatDriver(WipeDisplay &display, QObject *parent) : QObject(parent), m_display(display)
{
    connect(&formatProcess, &ConsoleProcess::read, this, &FormatDriver::formatterRead);
    connect(&formatProcess, &ConsoleProcess::terminated, this, &FormatDriver::formatterEnded);
}

void FormatDriver::runFormat(QChar drive)
{
    m_display.addTaskLine(QStringLiteral("Prepare to Format..."), 0);
    driveSpec = QString(drive) + QLatin1Char(':');
    // The label is read before the start so that the current-label prompt can be answered with it.
    currentLabel = labelOf ? labelOf(drive) : QString();
    // The answers come from the prompt table, so no "/y" is needed.
    const QString program = formatterPath.isEmpty() ? locateFormatter() : formatterPath;
    m_command = buildFormatCommand(formatterName(), drive,
                                   fileSystemText ? fileSystemText() : QStringLiteral("NTFS"), newLabel,
                                   quickFormat ? quickFormat() : true, false);
    // Root starts only a formatter that nobody else could have replaced.
    const QString untrusted = QFileInfo::exists(program) ? untrustedProgramReason(program) : QString();
    if (!untrusted.isEmpty()) {
        m_display.addTaskLine(QStringLiteral("The formatter is not safe to start with administrator rights: %1.").arg(untrusted), 1);
        // Each early failure goes through formatterEnded(-1), which logs "Can not format." and
        // restores the idle toolbar.
        formatterEnded(-1);
        return;
    }
    // Checked last thing before the start: the letter may have moved to another volume
    // since the user said yes.
    if (!expectedDevice.isEmpty()) {
        const VolumeTable now = VolumeTable::live();
        const Volume *v = now.byLetter(drive);
        if (!v || v->device != expectedDevice) {
            m_display.addTaskLine(QStringLiteral("Drive %1 is no longer the volume that was chosen (%2); nothing was formatted.")
                                      .arg(driveSpec, expectedDevice),
                                  1);
            formatterEnded(-1);
            return;
        }
    }
    formatProcess.setProgram(program, m_command.arguments + extraArguments);
    if (program.isEmpty() || !formatProcess.run()) {
        m_display.addTaskLine(program.isEmpty() ? QStringLiteral("The formatter %1 was not found.").arg(formatterName())
                                                : formatProcess.errorString(),
                              1);
        formatterEnded(-1);
        return;
    }
    // Runs nested event-loop passes until the process is Ready or an end was reported. Each pass
    // quits after 300 ms or on a queued terminated, and its connection is removed so that
    // connections do not pile up.
    while (formatProcess.state() != ConsoleProcess::State::Ready && !formatEnded) {
        QEventLoop pass;
        QTimer::singleShot(300, &pass, &QEventLoop::quit);
        const auto ended = connect(&formatProcess, &ConsoleProcess::terminated, &pass, &QEventLoop::quit, Qt::QueuedConnection);
        pass.exec();
        disconnect(ended);
    }
}

void FormatDriver::formatterRead(const QString &S, bool StartsOnNewLine)
{
    Q_UNUSED(StartsOnNewLine);
    const ReadDecision d = decideRead(S, driveSpec, currentLabel);
    switch (d.kind) {
    case ReadDecision::Answer:
        // Replies are encoded in the local 8-bit encoding, matching the system decoding the
        // assembler uses.
        formatProcess.writeLine(d.text.toLocal8Bit());
        break;
    case ReadDecision::Silent:
    case ReadDecision::Drop:
        break;
    case ReadDecision::Percent: {
        // One percentage drives the progress bar, the status text and, when set, the tray hint.
        m_display.setProgressPosition(d.value);
        const QString status = QStringLiteral("  Formatting...%1%").arg(d.value);
        m_display.setProgressStatus(status);
        if (trayHint)
            trayHint(status);
        break;
    }
    case ReadDecision::Log:
        m_display.addTaskLine(d.text, 0);
        break;
    }
}

void FormatDriver::showIdleToolbar()
{
    m_display.setStopVisible(false);
    m_display.setStartWipeVisible(true);
    m_display.setStartWipeEnabled(true);
    m_display.setVerifyEnabled(true);
    m_display.setRefreshEnabled(true);
    m_display.setOptionsEnabled(true);
}

void FormatDriver::formatterEnded(int ExitCode)
{
    formatEnded = true;
    // Any nonzero code fails, including -1 from runFormat and 255 from a crash; a terminated run
    // reports 0, so a stop is told apart only by formatStopped.
    if (ExitCode != 0) {
        m_display.addTaskLine(QStringLiteral("Can not format."), 1);
        m_display.setStatusLine(QStringLiteral("  Can not format."));
        showIdleToolbar();
    } else if (formatStopped) {
        m_display.addTaskLine(QStringLiteral("Formatting stopped."), 1);
        m_display.setStatusLine(QStringLiteral("  Formatting stopped."));
        showIdleToolbar();
    } else {
        // The continuation may still find the drive unusable and say so over this.
        m_display.setProgressPosition(100);
        m_display.setStatusLine(QStringLiteral("  Formatting completed."));
        if (startWiper)
            startWiper();
    }
}

} // namespace oblivo
