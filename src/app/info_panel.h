#pragma once
// The drive information panel: up to 41 rows of a name and a blue value, stacked 5
// pixels apart in a 13-pixel serif face; a row without a value is a bold heading. The
// panel scrolls vertically when the rows exceed its height.
#include <QScrollArea>
#include <array>

class QLabel;

namespace oblivo {

class InfoPanel : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kSlots = 41;
    static constexpr int kValueLeft = 210;

    explicit InfoPanel(QWidget *parent = nullptr);
    ~InfoPanel() override;

    void clearRows();
    // Goes to the first empty slot; a 42nd row has nowhere to go and is dropped.
    void addRow(const QString &name, const QString &value);
    int rowCount() const;
    QLabel *nameLabel(int slot) const { return slot >= 0 && slot < kSlots ? m_names[slot] : nullptr; }
    QLabel *valueLabel(int slot) const { return slot >= 0 && slot < kSlots ? m_values[slot] : nullptr; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitContents();

    QWidget *m_rows = nullptr;
    std::array<QLabel *, kSlots> m_names{};
    std::array<QLabel *, kSlots> m_values{};
};

} // namespace oblivo
