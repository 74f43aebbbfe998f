/*
 * Builds the About dialog and, in its licence form, the same dialog showing the licence text. The
 * constructor places fixed-position pictures and labels, and creates the OK button and the
 * read-only licence editor in both forms; the form decides what is visible and how the window is
 * sized. resizeEvent lays out the bottom bar and stretches the editor over everything above it.
 * All link labels share one LinkClicks filter, which opens the URL stored in the clicked label.
 */
#include "app/about_window.h"

#include "app/app_links.h"
#include "app/open_url.h"
#include "app/pictures.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace oblivo {

namespace {
// Pixels kept at the bottom for the rule and the OK button; resizeEvent measures everything from
// height() minus this.
constexpr int kBottomBar = 44;

// A blue, hand-cursor link that opens url with the desktop's default program.
QLabel *linkLabel(const QString &text, const QUrl &url, QObject *clicks, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(p);
    QFont f = label->font();
    f.setUnderline(true);
    label->setFont(f);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(clicks);
    // The label carries its own target, so one filter object serves every link and reads the
    // target back on release.
    label->setProperty("url", url);
    return label;
}

class LinkClicks : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            // Only labels made by linkLabel install this filter, so watched is a widget; returning
            // true keeps the label from handling the release too.
            openExternalOrExplain(qobject_cast<QWidget *>(watched)->window(), watched->property("url").toUrl());
            return true;
        }
        return false;
    }
};
} // namespace

QString AboutWindow::licenceText()
{
    initPictures();
    QFile file(QStringLiteral(":/oblivo/licence.txt"));
    // A missing or unreadable resource gives an empty licence rather than an error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

AboutWindow::AboutWindow(Form form, QWidget *parent)
    : QDialog(parent)
    , m_form(form)
{
    initPictures();
    setObjectName(QStringLiteral("frmAbout"));
    setAutoFillBackground(true);
    QPalette plain = palette();
    plain.setColor(QPalette::Window, Qt::white);
    setPalette(plain);

    auto *logo = new QLabel(this);
    logo->setPixmap(renderPicture(QStringLiteral(":/oblivo/icons/app.svg"), QSize(64, 64)));
    logo->setGeometry(16, 16, 64, 64);
    auto *drive = new QLabel(this);
    drive->setPixmap(renderPicture(QStringLiteral(":/oblivo/icons/hdd.svg"), QSize(48, 41)));
    drive->setGeometry(24, 100, 48, 41);

    auto *name = new QLabel(QStringLiteral("Oblivo v1.7"), this);
    QFont big = name->font();
    big.setPixelSize(24);
    big.setBold(true);
    name->setFont(big);
    name->setGeometry(96, 16, 280, 32);

    auto *notice = new QLabel(QStringLiteral("Copyright (c) 2026 The Oblivo developers.\n"
                                             "All rights reserved. Released December 2026."),
                              this);
    notice->setGeometry(96, 56, 280, 36);

    auto *links = new LinkClicks(this);
    // The site and the contact address are shown when they are set, never made up.
    siteLabel = linkLabel(homePageUrl().toString(), homePageUrl(), links, this);
    siteLabel->setGeometry(96, 104, 280, 18);
    siteLabel->setVisible(!homePageUrl().isEmpty());
    emailLabel = linkLabel(contactEmail(), contactMailUrl(), links, this);
    // isVisibleTo is used because the dialog is not shown yet, so isVisible would be false; with
    // no site, the address moves up to y 104.
    emailLabel->setGeometry(96, siteLabel->isVisibleTo(this) ? 126 : 104, 280, 18);
    emailLabel->setVisible(!contactEmail().isEmpty());
    // With neither link shown, the guide hint takes their place.
    if (!siteLabel->isVisibleTo(this) && !emailLabel->isVisibleTo(this)) {
        auto *guide = new QLabel(QStringLiteral("The user guide comes with the program:\npress F1 in the main window."), this);
        guide->setGeometry(96, 104, 280, 36);
    }

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    m_rule = rule;

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    licenceEdit = new QPlainTextEdit(this);
    licenceEdit->setReadOnly(true);
    licenceEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The licence is loaded in both forms; in the About form the editor simply stays hidden.
    licenceEdit->setPlainText(licenceText());

    if (form == Form::Licence) {
        setWindowTitle(QStringLiteral("Licence"));
        setSizeGripEnabled(true);
        resize(600, 500);
        // The editor spans from 0,0 and covers the labels, so it is raised above them.
        licenceEdit->raise();
        licenceEdit->show();
    } else {
        setWindowTitle(QStringLiteral("About"));
        // At 393 by 269 the rule sits at y 225, 377 wide, and the OK button at 298, 235.
        setFixedSize(393, 269);
        licenceEdit->hide();
    }
}

void AboutWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int ruleTop = height() - kBottomBar;
    m_rule->setGeometry(8, ruleTop, width() - 16, 2);
    okButton->setGeometry(width() - 95, ruleTop + 10, 83, 25);
    licenceEdit->setGeometry(0, 0, width(), ruleTop - 2);
}

} // namespace oblivo
