#pragma once
// A read-only hex grid: a ruler row, the offset gutter, 16 byte cells a row and the
// characters column. Caret and selection by mouse and keys; copy of the selection.
// Reads its bytes through a ByteSource; the geometry of rows and columns is HexLayout's.
#include "rawdisk/hex_layout.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <memory>

class QIODevice;

namespace oblivo {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual qint64 size() const = 0;
    virtual quint8 byteAt(qint64 offset) const = 0;
};

class ByteArraySource : public ByteSource {
public:
    explicit ByteArraySource(QByteArray data) : m_data(std::move(data)) {}
    qint64 size() const override { return m_data.size(); }
    quint8 byteAt(qint64 offset) const override { return quint8(m_data.at(offset)); }
private:
    QByteArray m_data;
};

class HexGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Field { Hex, Chars };

    explicit HexGrid(QWidget *parent = nullptr);

    // The whole stream, from its first byte to its end, becomes the data.
    void loadFromStream(QIODevice *stream);
    void setSource(std::shared_ptr<ByteSource> source);
    void clear();

    qint64 dataSize() const { return m_layout.dataSize(); }
    quint8 byteAt(qint64 offset) const { return m_source->byteAt(offset); }
    const HexLayout &layout() const { return m_layout; }

    qint64 caret() const { return m_caret; }
    Field field() const { return m_field; }
    void setCaret(qint64 offset, bool extendSelection = false);
    qint64 selectionStart() const;
    qint64 selectionLength() const;
    void selectAll();
    // The selected bytes as the focused field shows them ("EB 58 90" or the characters).
    QString selectionText() const;
    void copySelection() const;

    // Where a byte's cell lies in the viewport, and which byte a viewport point hits.
    QRect cellRect(qint64 offset, Field field) const;
    qint64 offsetAt(const QPoint &point, Field *field) const;
    int rowHeight() const { return m_rowHeight; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateMetrics();
    void updateScrollBars();
    void ensureCaretVisible();
    int visibleRows() const;
    int hexLeft() const;
    int charsLeft() const;
    int totalWidth() const;

    std::shared_ptr<ByteSource> m_source;
    HexLayout m_layout;
    qint64 m_caret = 0;
    qint64 m_anchor = 0;
    Field m_field = Field::Hex;
    int m_charWidth = 7;
    int m_rowHeight = 16;
    int m_gutterWidth = 35;
    int m_cellWidth = 22;
    int m_charCellWidth = 9;
};

} // namespace oblivo
