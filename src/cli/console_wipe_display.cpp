/*
 * Writes the wipe's task log and status line to one stdio stream. Task lines are printed in full.
 * The status is prefixed with a percentage from the progress range, then either rewritten in place
 * on a terminal or appended as a line elsewhere. m_statusShown records whether the cursor sits on
 * a drawn status, so a task line first clears it and then redraws it underneath.
 */
#include "cli/console_wipe_display.h"

#include "cli/console_terminal.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <algorithm>
#include <QThread>

namespace oblivo {

namespace {

// The text before the first figure.
QString kindOf(const QString &status)
{
    // With no digit find_if returns end, so the whole text is the kind; "  Completed:  42%" gives
    // "  Completed:  ".
    const auto digit = std::find_if(status.begin(), status.end(), [](QChar c) { return c.isDigit(); });
    return status.left(digit - status.begin());
}

} // namespace

ConsoleWipeDisplay::ConsoleWipeDisplay(std::FILE *stream, QObject *parent)
    : QObject(parent), m_stream(stream), m_terminal(isTerminal(stream))
{
}

ConsoleWipeDisplay::~ConsoleWipeDisplay()
{
    finishStatus();
}

void ConsoleWipeDisplay::addTaskLine(const QString &text, int icon)
{
    if (QThread::currentThread() != thread()) {
        // Capturing by reference works here because the blocking connection waits until the call
        // on the object's own thread has returned.
        QMetaObject::invokeMethod(this, [&] { addTaskLine(text, icon); }, Qt::BlockingQueuedConnection);
        return;
    }
    // Carriage return plus erase-to-end clears the drawn status so the log line takes its place.
    if (m_terminal && m_statusShown)
        std::fputs("\r\033[K", m_stream);
    const QByteArray line = (icon == 1 ? QStringLiteral("! ") : QStringLiteral("  ")).toUtf8() + text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), m_stream);
    m_statusShown = false;
    if (m_terminal && !m_status.isEmpty())
        redraw();
    std::fflush(m_stream);
}

void ConsoleWipeDisplay::setStatusLine(const QString &text)
{
    if (text == m_status)
        return;
    m_status = text;
    redraw();
}

void ConsoleWipeDisplay::setProgressStatus(const QString &text)
{
    // A log file gets the figures every few seconds, and at once when a new kind of
    // status begins ("  Formatting...", "  Completed:  ", "  Verifying...").
    if (!m_terminal && m_lastPlain.isValid() && m_lastPlain.elapsed() < kPlainStatusEveryMs
        && kindOf(text) == m_lastPlainKind) {
        m_status = text;
        return;
    }
    setStatusLine(text);
}

void ConsoleWipeDisplay::setProgressPosition(int value)
{
    m_pos = value;
    if (m_terminal)
        redraw();
}

QString ConsoleWipeDisplay::decoratedStatus() const
{
    const int range = m_max - m_min;
    // qint64 keeps (pos - min) * 100 from overflowing int. With min 0, max 200 and pos 50 this
    // gives "[ 25%]", right-aligned to width 3; an empty range shows 0.
    const int percent = range > 0 ? int(qint64(m_pos - m_min) * 100 / range) : 0;
    return QStringLiteral("[%1%]").arg(percent, 3) + m_status;
}

void ConsoleWipeDisplay::redraw()
{
    if (m_status.isEmpty())
        return;
    QString text = decoratedStatus();
    if (m_terminal) {
        const int columns = terminalColumns(m_stream);
        // A narrow terminal loses the blanks between the figures before it loses figures.
        if (columns > 1 && text.size() >= columns) {
            static const QRegularExpression blanks(QStringLiteral(" {3,}"));
            text.replace(blanks, QStringLiteral("  "));
        }
        // Columns is 0 when the width is unknown, which means no trimming; otherwise the line
        // stops one column short of the width.
        if (columns > 1 && text.size() >= columns)
            text.truncate(columns - 1);
        const QByteArray bytes = "\r\033[K" + text.toUtf8();
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_stream);
        m_statusShown = true;
    } else {
        m_lastPlain.start();
        m_lastPlainKind = kindOf(m_status);
        const QByteArray bytes = text.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_stream);
    }
    std::fflush(m_stream);
}

void ConsoleWipeDisplay::finishStatus()
{
    if (m_terminal && m_statusShown) {
        std::fputs("\n", m_stream);
        std::fflush(m_stream);
        m_statusShown = false;
    }
}

} // namespace oblivo
