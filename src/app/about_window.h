#pragma once
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace oblivo {

// The About box; in its licence form the same window shows the licence agreement.
class AboutWindow : public QDialog {
    Q_OBJECT
public:
    enum class Form { About, Licence };
    explicit AboutWindow(Form form, QWidget *parent = nullptr);

    Form form() const { return m_form; }
    QLabel *siteLabel = nullptr;
    QLabel *emailLabel = nullptr;
    QPlainTextEdit *licenceEdit = nullptr;
    QPushButton *okButton = nullptr;

    static QString licenceText();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Form m_form;
    QWidget *m_rule = nullptr;
};

} // namespace oblivo
