#pragma once
// Geometry of a hex dump: byte offset to row and column and back, the width and text of
// the offset column, and the printable form of a byte. No widget involved, so the grid
// and the command-line dump share it.
#include <QByteArray>
#include <QString>

namespace oblivo {

class HexLayout {
public:
    explicit HexLayout(qint64 dataSize = 0, int bytesPerRow = 16);

    qint64 dataSize() const { return m_size; }
    int bytesPerRow() const { return m_bytesPerRow; }
    qint64 rowCount() const;                 // rows holding data
    qint64 rowOf(qint64 offset) const { return offset / m_bytesPerRow; }
    int columnOf(qint64 offset) const { return int(offset % m_bytesPerRow); }
    qint64 offsetAt(qint64 row, int column) const { return row * m_bytesPerRow + column; }
    // The offset at (row, column) bounded into the data; -1 when there is no data.
    qint64 clampedOffsetAt(qint64 row, int column) const;
    qint64 rowStart(qint64 row) const { return row * m_bytesPerRow; }
    int bytesInRow(qint64 row) const;

    // Offsets are "0x" and upper-case hex digits, padded to the digits of the last offset.
    int offsetDigits() const;
    QString offsetText(qint64 offset) const;

    // The byte as a text dump shows it: ASCII, '.' for everything else.
    static QChar printable(quint8 byte);
    // The byte as the grid's character column shows it: as is, the Latin-1 character of
    // that code; '.' for control codes (0x00-0x1F, 0x7F-0x9F), which have no glyph.
    static QChar asIs(quint8 byte);

    // One dump line: offset, the row's bytes in hex, then the bytes as characters.
    QString dumpLine(const QByteArray &data, qint64 row) const;

private:
    qint64 m_size;
    int m_bytesPerRow;
};

} // namespace oblivo
