/*
 * Shows name/value label rows on a child widget inside a scroll area, placed by hand. Rows fill a
 * fixed array of kSlots pairs from the front; rowCount counts filled slots up to the first empty
 * one. addRow places each new pair below the previous one. After every change and every resize,
 * fitContents sizes the child to the panel's width, or the widest value, and to the lowest row, so
 * the scroll bars follow the content.
 */
#include "app/info_panel.h"

#include <QLabel>
#include <QScrollBar>

namespace oblivo {

InfoPanel::InfoPanel(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("infoPanel"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area must not resize m_rows, because fitContents sizes it itself.
    setWidgetResizable(false);
    m_rows = new QWidget;
    QFont serif(QStringLiteral("serif"));
    serif.setStyleHint(QFont::Serif);
    serif.setPixelSize(13);
    m_rows->setFont(serif);
    // A small non-zero size until the first fitContents.
    m_rows->resize(100, 10);
    setWidget(m_rows);
}

InfoPanel::~InfoPanel()
{
    clearRows();
}

void InfoPanel::clearRows()
{
    for (int i = 0; i < kSlots; ++i) {
        delete m_names[i];
        delete m_values[i];
        m_names[i] = nullptr;
        m_values[i] = nullptr;
    }
    // With the rows gone, m_rows shrinks back to the viewport width and 10 pixels high.
    fitContents();
}

int InfoPanel::rowCount() const
{
    int n = 0;
    while (n < kSlots && m_names[n])
        ++n;
    return n;
}

void InfoPanel::addRow(const QString &name, const QString &value)
{
    const int slot = rowCount();
    // Once all kSlots rows are used, further rows are silently dropped.
    if (slot == kSlots)
        return;

    auto place = [](QLabel *label, QLabel *previous, int left) {
        // The minimum height keeps an empty label one line tall, so the next row does not overlap
        // it.
        label->setMinimumHeight(label->fontMetrics().height());
        label->adjustSize();
        // The first row starts at y 4; a previous label at y 4 and 17 high puts this one at 26.
        const int top = previous ? previous->y() + previous->height() + 5 : 4;
        label->move(left, top);
        label->show();
    };
    auto *nameLabel = new QLabel(name, m_rows);
    auto *valueLabel = new QLabel(value, m_rows);
    QPalette blue = valueLabel->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    valueLabel->setPalette(blue);
    // Values can be copied, such as a serial number.
    valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A row with no value shows its name in bold.
    if (value.isEmpty()) {
        QFont f = nameLabel->font();
        f.setBold(true);
        nameLabel->setFont(f);
    }
    place(nameLabel, slot > 0 ? m_names[slot - 1] : nullptr, 0);
    place(valueLabel, slot > 0 ? m_values[slot - 1] : nullptr, kValueLeft);
    m_names[slot] = nameLabel;
    m_values[slot] = valueLabel;
    fitContents();
}

void InfoPanel::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fitContents();
}

void InfoPanel::fitContents()
{
    // As wide as the panel (wider when a value needs it), as high as the rows.
    int right = viewport()->width();
    int bottom = 10;
    for (int i = 0; i < kSlots && m_names[i]; ++i) {
        // A value wider than the viewport makes m_rows wider, so the horizontal bar appears.
        right = std::max(right, m_values[i]->geometry().right() + 5);
        bottom = std::max({bottom, m_names[i]->geometry().bottom() + 5, m_values[i]->geometry().bottom() + 5});
    }
    m_rows->resize(right, bottom);
}

} // namespace oblivo
