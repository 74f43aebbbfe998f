/*
 * Maps byte offsets of a dump to rows and columns and formats the offset column and whole dump
 * lines. The size and row width fixed at construction drive every calculation.
 */
#include "rawdisk/hex_layout.h"

#include <algorithm>

namespace oblivo {

// Both are bounded so that the divisions below never see a zero width and the counts never go
// negative.
HexLayout::HexLayout(qint64 dataSize, int bytesPerRow)
    : m_size(std::max<qint64>(0, dataSize)), m_bytesPerRow(std::max(1, bytesPerRow))
{
}

// Rounds up: 33 bytes at 16 per row give 3 rows, the last holding one byte.
qint64 HexLayout::rowCount() const { return (m_size + m_bytesPerRow - 1) / m_bytesPerRow; }

qint64 HexLayout::clampedOffsetAt(qint64 row, int column) const
{
    if (m_size == 0)
        return -1;
    row = std::clamp<qint64>(row, 0, rowCount() - 1);
    column = std::clamp(column, 0, m_bytesPerRow - 1);
    // The last row may be short: with 33 bytes, row 2 column 10 gives 42, which is bounded to 32.
    return std::min(offsetAt(row, column), m_size - 1);
}

int HexLayout::bytesInRow(qint64 row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    return int(std::min<qint64>(m_bytesPerRow, m_size - rowStart(row)));
}

int HexLayout::offsetDigits() const
{
    quint64 last = m_size > 0 ? quint64(m_size - 1) : 0;
    int digits = 1;
    // One digit per nibble of the last offset: 4096 bytes end at 0xFFF, which takes three digits.
    while (last >= 16) {
        last >>= 4;
        ++digits;
    }
    return digits;
}

QString HexLayout::offsetText(qint64 offset) const
{
    return QStringLiteral("0x")
        + QStringLiteral("%1").arg(quint64(offset), offsetDigits(), 16, QLatin1Char('0')).toUpper();
}

QChar HexLayout::printable(quint8 byte)
{
    return byte >= 0x20 && byte < 0x7F ? QChar(QLatin1Char(char(byte))) : QChar(QLatin1Char('.'));
}

QChar HexLayout::asIs(quint8 byte)
{
    if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0))
        return QLatin1Char('.');
    return QChar(QLatin1Char(char(byte)));
}

QString HexLayout::dumpLine(const QByteArray &data, qint64 row) const
{
    const qint64 start = rowStart(row);
    const int n = int(std::min<qint64>(bytesInRow(row), data.size() - start));
    QString hex, chars;
    for (int i = 0; i < m_bytesPerRow; ++i) {
        if (i < n) {
            const quint8 b = quint8(data[start + i]);
            hex += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0')).toUpper();
            chars += printable(b);
        } else {
            // Missing bytes become three spaces, so the character column stays aligned on a short
            // final row.
            hex += QStringLiteral("   ");
        }
    }
    return offsetText(start) + QStringLiteral("  ") + hex + QLatin1Char(' ') + chars;
}

} // namespace oblivo
