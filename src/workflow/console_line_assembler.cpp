/*
 * Decodes each block and replays its characters onto one line buffer with a cursor, returning each
 * finished line and, at the end of the block, the unfinished line once more.
 */
#include "workflow/console_line_assembler.h"

namespace oblivo {

ConsoleLineAssembler::ConsoleLineAssembler() : m_decoder(QStringDecoder::System) {}

void ConsoleLineAssembler::put(QChar c)
{
    // The cursor overwrites inside the line and appends at its end: with "50%" and a carriage
    // return, "60" leaves "60%".
    if (m_cursor < m_line.size())
        m_line[m_cursor] = c;
    else
        m_line.append(c);
    ++m_cursor;
}

QList<ConsoleLineAssembler::Line> ConsoleLineAssembler::feed(const QByteArray &block)
{
    return feedText(m_decoder.decode(block));
}

QList<ConsoleLineAssembler::Line> ConsoleLineAssembler::feedText(const QString &text)
{
    QList<Line> out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case 0:
        case 7:
            put(QLatin1Char(' '));
            break;
        case 8:
            if (m_cursor > 0)
                --m_cursor;
            break;
        case 9:
            for (int i = 0; i < 8; ++i)
                put(QLatin1Char(' '));
            break;
        case 13:
            m_cursor = 0;
            break;
        case 10:
            // A line feed delivers even an empty line; its flag is false when this line already
            // went out unfinished at an earlier block end.
            out.append({m_line, !m_delivered});
            m_line.clear();
            m_cursor = 0;
            m_delivered = false;
            break;
        default:
            put(c);
            break;
        }
    }
    if (!m_line.isEmpty()) {
        out.append({m_line, !m_delivered});
        m_delivered = true;
    }
    return out;
}

} // namespace oblivo
