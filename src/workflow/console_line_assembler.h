#pragma once
// Turns the byte blocks a console program writes into line deliveries, the way a
// console shows them: text overwrites at the cursor, carriage return goes back to the
// start of the line, line feed delivers the line and starts a new one, and the
// unfinished line is delivered (and kept) at the end of every block, so a prompt that
// waits for input is seen and a percentage rewritten in place arrives once per block.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>

namespace oblivo {

class ConsoleLineAssembler {
public:
    struct Line {
        QString text;
        bool startsOnNewLine = true; // false when the line was delivered before, unfinished
        bool operator==(const Line &) const = default;
    };

    // Bytes in the system's 8-bit encoding (a character split between blocks is kept).
    ConsoleLineAssembler();

    QList<Line> feed(const QByteArray &block);

    // Text already decoded (tests, and callers that decode themselves).
    QList<Line> feedText(const QString &text);

    QString currentLine() const { return m_line; }

private:
    QStringDecoder m_decoder;
    QString m_line;
    qsizetype m_cursor = 0;
    bool m_delivered = false; // the current line went out unfinished already

    void put(QChar c);
};

} // namespace oblivo
