/*
 * Draws and navigates a read-only hex view inside a scroll area, where the vertical scroll bar
 * counts rows and the horizontal one counts pixels. cellRect and offsetAt convert between byte
 * offsets and viewport points using the metrics updateMetrics derives from the font, and both
 * painting and the mouse handlers rely on them. The caret and an anchor together give the
 * selection, which is at least one byte whenever there is data. Keys and mouse move the caret
 * through setCaret, which clamps it and scrolls it into view, and replacing the source resets the
 * layout, caret and scrolling.
 */
#include "viewer/hex_grid.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QIODevice>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace oblivo {

namespace {

constexpr int kGutterMinimum = 35;
const QColor kOddColumn(0x00, 0x00, 0xFF);   // blue
const QColor kEvenColumn(0x00, 0x00, 0x80);  // navy
const QColor kCaretFrame(0x00, 0x00, 0x80);  // navy
const QColor kNonFocusCaret(0x00, 0xFF, 0xFF); // aqua

} // namespace

// Starts with an empty source, so m_source is never null and byteAt can always be called on it.
HexGrid::HexGrid(QWidget *parent) : QAbstractScrollArea(parent), m_source(std::make_shared<ByteArraySource>(QByteArray()))
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    f.setStyleHint(QFont::SansSerif);
    setFont(f);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    updateMetrics();
}

void HexGrid::loadFromStream(QIODevice *stream)
{
    QByteArray data;
    if (stream) {
        // The whole stream is read from its start and its position is then restored, so the
        // caller's read position is left as it was.
        const qint64 pos = stream->pos();
        stream->seek(0);
        data = stream->readAll();
        stream->seek(pos);
    }
    setSource(std::make_shared<ByteArraySource>(std::move(data)));
}

void HexGrid::setSource(std::shared_ptr<ByteSource> source)
{
    // A null source becomes an empty one; layout, caret and metrics are rebuilt because the number
    // of offset digits can change the gutter width.
    m_source = source ? std::move(source) : std::make_shared<ByteArraySource>(QByteArray());
    m_layout = HexLayout(m_source->size());
    m_caret = m_anchor = 0;
    updateMetrics();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void HexGrid::clear() { setSource(nullptr); }

void HexGrid::updateMetrics()
{
    const QFontMetrics fm(font());
    m_charWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    m_rowHeight = fm.height() + 4;
    // The gutter fits the offset digits plus two characters and padding: 8 digits at 7 pixels give
    // 10*7+10 = 80 pixels, and it is never under 35.
    m_gutterWidth = std::max(kGutterMinimum, (m_layout.offsetDigits() + 2) * m_charWidth + 10);
    m_cellWidth = 2 * fm.horizontalAdvance(QLatin1Char('F')) + 5;
    m_charCellWidth = fm.horizontalAdvance(QLatin1Char('W')) + 2;
    updateScrollBars();
}

int HexGrid::hexLeft() const { return m_gutterWidth + 4; }
int HexGrid::charsLeft() const { return hexLeft() + m_layout.bytesPerRow() * m_cellWidth + 10; }
int HexGrid::totalWidth() const { return charsLeft() + m_layout.bytesPerRow() * m_charCellWidth + 6; }

int HexGrid::visibleRows() const
{
    // The ruler takes the first row, so a 200-pixel viewport with 16-pixel rows shows (200-16)/16
    // = 11 rows, and never fewer than 1.
    return std::max(1, (viewport()->height() - m_rowHeight) / m_rowHeight);
}

void HexGrid::updateScrollBars()
{
    const qint64 rows = m_layout.rowCount();
    // The range stops at rows minus visible rows so the last page is full: 100 rows with 11
    // visible give a maximum of 89.
    verticalScrollBar()->setRange(0, int(std::max<qint64>(0, rows - visibleRows())));
    verticalScrollBar()->setPageStep(visibleRows());
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, std::max(0, totalWidth() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(m_charWidth);
}

void HexGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void HexGrid::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateMetrics();
    QAbstractScrollArea::changeEvent(event);
}

QRect HexGrid::cellRect(qint64 offset, Field field) const
{
    // Rows are counted from the first visible row and shifted down one row for the ruler, and the
    // horizontal scroll position is subtracted in pixels.
    const qint64 row = m_layout.rowOf(offset) - verticalScrollBar()->value();
    const int column = m_layout.columnOf(offset);
    const int y = m_rowHeight + int(row) * m_rowHeight;
    const int x = (field == Field::Hex ? hexLeft() + column * m_cellWidth : charsLeft() + column * m_charCellWidth)
        - horizontalScrollBar()->value();
    return QRect(x, y, field == Field::Hex ? m_cellWidth : m_charCellWidth, m_rowHeight);
}

qint64 HexGrid::offsetAt(const QPoint &point, Field *field) const
{
    // Returns -1 when there is no data; otherwise it returns the offset that HexLayout clamps into
    // the data.
    if (m_layout.dataSize() == 0)
        return -1;
    const int x = point.x() + horizontalScrollBar()->value();
    // Points above the ruler's bottom count as the first visible row; with 16-pixel rows, y = 40
    // gives the row one below the top.
    const qint64 row = verticalScrollBar()->value() + std::max(0, point.y() - m_rowHeight) / m_rowHeight;
    int column;
    Field f;
    // The characters field begins 5 pixels left of its first cell, inside the 10-pixel gap after
    // the hex cells; points left of the hex cells take column 0.
    if (x >= charsLeft() - 5) {
        f = Field::Chars;
        column = (x - charsLeft()) / m_charCellWidth;
    } else {
        f = Field::Hex;
        column = (x - hexLeft()) / m_cellWidth;
    }
    if (field)
        *field = f;
    return m_layout.clampedOffsetAt(row, x < hexLeft() ? 0 : column);
}

void HexGrid::setCaret(qint64 offset, bool extendSelection)
{
    if (m_layout.dataSize() == 0)
        return;
    // Clamping keeps Left at offset 0 and Right at the last byte inside the data; without
    // extendSelection the anchor follows, giving a one-byte selection.
    m_caret = std::clamp<qint64>(offset, 0, m_layout.dataSize() - 1);
    if (!extendSelection)
        m_anchor = m_caret;
    ensureCaretVisible();
    viewport()->update();
}

qint64 HexGrid::selectionStart() const { return std::min(m_anchor, m_caret); }
qint64 HexGrid::selectionLength() const
{
    // Anchor and caret are both included, so a caret alone selects one byte.
    return m_layout.dataSize() == 0 ? 0 : std::abs(m_caret - m_anchor) + 1;
}

void HexGrid::selectAll()
{
    if (m_layout.dataSize() == 0)
        return;
    m_anchor = 0;
    m_caret = m_layout.dataSize() - 1;
    viewport()->update();
}

QString HexGrid::selectionText() const
{
    QString text;
    const qint64 start = selectionStart(), end = start + selectionLength();
    for (qint64 i = start; i < end; ++i) {
        const quint8 b = byteAt(i);
        // Characters are joined without separators; hex bytes are two uppercase digits separated
        // by single spaces.
        if (m_field == Field::Chars) {
            text += HexLayout::asIs(b);
        } else {
            if (i > start)
                text += QLatin1Char(' ');
            text += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    return text;
}

void HexGrid::copySelection() const
{
    if (selectionLength() > 0)
        QApplication::clipboard()->setText(selectionText());
}

void HexGrid::ensureCaretVisible()
{
    const qint64 row = m_layout.rowOf(m_caret);
    QScrollBar *v = verticalScrollBar();
    // Scrolls only as far as needed: up to put the caret's row at the top, or down to put it on
    // the last visible row.
    if (row < v->value())
        v->setValue(int(row));
    else if (row >= v->value() + visibleRows())
        v->setValue(int(row - visibleRows() + 1));
}

void HexGrid::keyPressEvent(QKeyEvent *event)
{
    // Copy and Select All are checked before the empty-data test; both do nothing on empty data by
    // themselves.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (m_layout.dataSize() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int perRow = m_layout.bytesPerRow();
    const qint64 last = m_layout.dataSize() - 1;
    qint64 to = m_caret;
    switch (event->key()) {
    case Qt::Key_Left: to = m_caret - 1; break;
    case Qt::Key_Right: to = m_caret + 1; break;
    // Up and Down stay put when the move would leave the first or last row, rather than landing in
    // another column.
    case Qt::Key_Up: to = m_caret >= perRow ? m_caret - perRow : m_caret; break;
    case Qt::Key_Down: to = m_caret + perRow <= last ? m_caret + perRow : m_caret; break;
    // This keeps the column. With 16 bytes a row, caret 35 and 10 visible rows, 35-160 is
    // negative, so the caret goes to 35 % 16 = 3 on the first row.
    case Qt::Key_PageUp: to = std::max<qint64>(m_caret % perRow, m_caret - qint64(visibleRows()) * perRow); break;
    case Qt::Key_PageDown: {
        const qint64 down = m_caret + qint64(visibleRows()) * perRow;
        // Past the end, the caret lands on the last row in the same column, clamped by HexLayout
        // when that row is short.
        to = down <= last ? down : m_layout.clampedOffsetAt(m_layout.rowOf(last), m_layout.columnOf(m_caret));
        break;
    }
    case Qt::Key_Home: to = ctrl ? 0 : m_layout.rowStart(m_layout.rowOf(m_caret)); break;
    case Qt::Key_End:
        to = ctrl ? last : m_layout.rowStart(m_layout.rowOf(m_caret)) + m_layout.bytesInRow(m_layout.rowOf(m_caret)) - 1;
        break;
    // Tab switches the active field without moving the caret or the selection.
    case Qt::Key_Tab:
        m_field = m_field == Field::Hex ? Field::Chars : Field::Hex;
        viewport()->update();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    setCaret(to, shift);
}

void HexGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    Field f;
    const qint64 offset = offsetAt(event->position().toPoint(), &f);
    if (offset < 0)
        return;
    m_field = f;
    // Shift-click extends the selection from the anchor; a plain click starts a new one.
    setCaret(offset, event->modifiers() & Qt::ShiftModifier);
}

void HexGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const qint64 offset = offsetAt(event->position().toPoint(), nullptr);
    if (offset >= 0)
        setCaret(offset, true);
}

void HexGrid::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the left button's release is accepted; other releases go on to the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void HexGrid::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Repaints so that the caret colour and the focus frame follow the focus.
    viewport()->update();
}

void HexGrid::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void HexGrid::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const QPalette &pal = palette();
    const bool enabled = isEnabled();
    const int width = viewport()->width(), height = viewport()->height();
    const int scrollX = horizontalScrollBar()->value();
    const QColor grid = pal.color(QPalette::Button);
    p.fillRect(viewport()->rect(), pal.color(QPalette::Base));

    // Gutter: offsets on the face colour, the caret's row highlighted.
    p.fillRect(QRect(-scrollX, 0, m_gutterWidth, height), pal.color(QPalette::Button));
    // Ruler row.
    p.fillRect(QRect(0, 0, width, m_rowHeight), pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::ButtonText));
    const int perRow = m_layout.bytesPerRow();
    for (int c = 0; c < perRow; ++c) {
        const QString label = QString::number(c, 16).toUpper();
        p.drawText(QRect(hexLeft() + c * m_cellWidth - scrollX, 0, m_cellWidth, m_rowHeight), Qt::AlignCenter, label);
        p.drawText(QRect(charsLeft() + c * m_charCellWidth - scrollX, 0, m_charCellWidth, m_rowHeight), Qt::AlignCenter, label);
    }

    const qint64 firstRow = verticalScrollBar()->value();
    // One row past the visible ones is drawn to fill a partly visible bottom row; when rowCount is
    // 0, lastRow is -1 and the loop draws nothing.
    const qint64 lastRow = std::min<qint64>(m_layout.rowCount() - 1, firstRow + visibleRows());
    const qint64 selStart = selectionStart(), selEnd = selStart + selectionLength();
    const qint64 caretRow = m_layout.rowOf(m_caret);
    for (qint64 row = firstRow; row <= lastRow; ++row) {
        const int y = m_rowHeight + int(row - firstRow) * m_rowHeight;
        const QRect gutter(-scrollX, y, m_gutterWidth, m_rowHeight);
        if (row == caretRow && m_layout.dataSize() > 0) {
            p.fillRect(gutter, pal.color(QPalette::Dark));
            p.setPen(pal.color(QPalette::Light));
        } else {
            p.setPen(Qt::black);
        }
        p.drawText(gutter.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   m_layout.offsetText(m_layout.rowStart(row)));
        const int n = m_layout.bytesInRow(row);
        for (int c = 0; c < n; ++c) {
            const qint64 offset = m_layout.offsetAt(row, c);
            const quint8 b = m_source->byteAt(offset);
            const QRect hexCell = cellRect(offset, Field::Hex), charCell = cellRect(offset, Field::Chars);
            // A one-byte selection is not highlighted, because the caret already marks it.
            const bool selected = selectionLength() > 1 && offset >= selStart && offset < selEnd;
            if (selected) {
                p.fillRect(hexCell, pal.color(QPalette::Highlight));
                p.fillRect(charCell, pal.color(QPalette::Highlight));
            }
            // Hex ink alternates by column, is replaced by the highlight text colour when
            // selected, and by the disabled text colour when the grid is disabled.
            QColor ink = c % 2 ? kOddColumn : kEvenColumn;
            if (selected)
                ink = pal.color(QPalette::HighlightedText);
            if (!enabled)
                ink = pal.color(QPalette::Disabled, QPalette::Text);
            p.setPen(ink);
            p.drawText(hexCell, Qt::AlignCenter, QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper());
            p.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
            p.drawText(charCell, Qt::AlignCenter, QString(HexLayout::asIs(b)));
        }
    }

    // Grid lines between the cells of the hex field.
    p.setPen(grid);
    // Lines run to the bottom of the last drawn row, and one extra horizontal line closes it.
    const int bottom = m_rowHeight + int(lastRow - firstRow + 1) * m_rowHeight;
    for (int c = 0; c <= perRow; ++c) {
        const int x = hexLeft() + c * m_cellWidth - scrollX;
        p.drawLine(x, m_rowHeight, x, bottom);
    }
    for (qint64 row = firstRow; row <= lastRow + 1; ++row) {
        const int y = m_rowHeight + int(row - firstRow) * m_rowHeight;
        p.drawLine(hexLeft() - scrollX, y, hexLeft() + perRow * m_cellWidth - scrollX, y);
    }

    // Caret along the bottom of its cell; a frame in the other field.
    if (m_layout.dataSize() > 0 && caretRow >= firstRow && caretRow <= lastRow) {
        const QRect active = cellRect(m_caret, m_field);
        const QRect other = cellRect(m_caret, m_field == Field::Hex ? Field::Chars : Field::Hex);
        const QColor frame = hasFocus() ? kCaretFrame : kNonFocusCaret;
        p.fillRect(QRect(active.left() + 1, active.bottom() - 1, active.width() - 2, 2), frame);
        p.setPen(frame);
        p.drawRect(other.adjusted(0, 0, -1, -1));
    }
    // The dotted frame around the viewport shows keyboard focus.
    if (hasFocus()) {
        p.setPen(QPen(kCaretFrame, 1, Qt::DotLine));
        p.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace oblivo
