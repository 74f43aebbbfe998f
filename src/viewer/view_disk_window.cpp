/*
 * Shows a drive's clusters one at a time in a hex grid. Every way of choosing a cluster ends in a
 * change to clusterSpin's value: the arrow buttons, the field's steps, the scroll bar and the Go
 * to Cluster dialog. That value's valueChanged runs clusterChanged, which wraps the number into
 * the volume, syncs the scroll bar and reads one cluster through ClusterReader into the grid.
 * showDrive sets the drive letter and range with signals blocked, then reads cluster 0 once.
 */
#include "viewer/view_disk_window.h"
#include "ui/ask.h"
#include "viewer/go_cluster_dialog.h"
#include "viewer/hex_grid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionSlider>
#include <limits>
#include <memory>

namespace oblivo {

// ---- ClusterSpinEdit ----

ClusterSpinEdit::ClusterSpinEdit(QWidget *parent) : QSpinBox(parent)
{
    // The widget's own range stays open; the field's bounds are applied here.
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setValue(0);
    // The text is read-only and there is no context menu, so the value changes only through steps
    // and setClusterValue.
    lineEdit()->setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void ClusterSpinEdit::setClusterValue(qint64 value)
{
    // Equal minimum and maximum mean no bounds are set; otherwise the value is clamped, so with
    // bounds 0 and 99 a value of 120 becomes 99. The result is then cut to the int range the spin
    // box holds.
    if (m_min != m_max)
        value = std::clamp<qint64>(value, m_min, m_max);
    value = std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setValue(int(value));
}

void ClusterSpinEdit::stepBy(int steps)
{
    // Arrow steps go through setClusterValue so that they keep to the same bounds.
    setClusterValue(qint64(value()) + steps);
}

void ClusterSpinEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        QSpinBox::keyPressEvent(event);
        return;
    default:
        // No typing, cutting or pasting: the number changes only by stepping.
        if (!event->text().isEmpty() && event->text().at(0).isPrint())
            QApplication::beep();
        // Ignored keys, Escape among them, go on to the parent window.
        event->ignore();
        return;
    }
}

// ---- ClusterScrollBar ----

ClusterScrollBar::ClusterScrollBar(QWidget *parent) : QScrollBar(Qt::Horizontal, parent)
{
    // The thumb does not stand for a page: its size stays the same for every range.
    setPageStep(0);
}

QPoint ClusterScrollBar::troughPoint(bool forward) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Returns the centre of the trough area after or before the thumb, where a click pages forward
    // or back.
    return style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                   forward ? QStyle::SC_ScrollBarAddPage : QStyle::SC_ScrollBarSubPage, this)
        .center();
}

void ClusterScrollBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QStyle::SubControl hit = style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option,
                                                                      event->position().toPoint(), this);
        if (hit == QStyle::SC_ScrollBarAddPage || hit == QStyle::SC_ScrollBarSubPage) {
            // Trough clicks move by m_largeChange instead of the zero page step, clamped to the
            // range: value 100, change 1024 and maximum 500 give 500.
            const qint64 to = qint64(value()) + (hit == QStyle::SC_ScrollBarAddPage ? m_largeChange : -m_largeChange);
            setValue(int(std::clamp<qint64>(to, minimum(), maximum())));
            event->accept();
            return;
        }
    }
    QScrollBar::mousePressEvent(event);
}

// ---- ViewDiskWindow ----

ViewDiskWindow::ViewDiskWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("View Disk Data"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);
    resize(630, 454);
    setSizeGripEnabled(true);

    const auto tag = [](QWidget *w) { w->setProperty("tag", 99); return w; };
    previousClusterButton = new QPushButton(this);
    previousClusterButton->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    previousClusterButton->setGeometry(16, 16, 41, 33);
    tag(previousClusterButton);
    clusterSpin = new ClusterSpinEdit(this);
    QFont spinFont(QStringLiteral("MS Sans Serif"));
    spinFont.setPixelSize(16);
    clusterSpin->setFont(spinFont);
    clusterSpin->setGeometry(56, 17, 121, 30);
    nextClusterButton = new QPushButton(this);
    nextClusterButton->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    nextClusterButton->setGeometry(158, 16, 41, 33);
    tag(nextClusterButton);
    goToClusterButton = new QPushButton(style()->standardIcon(QStyle::SP_MediaSeekForward), QStringLiteral("Go to Cluster"), this);
    goToClusterButton->setGeometry(206, 16, 131, 33);
    tag(goToClusterButton);
    closeButton = new QPushButton(QStringLiteral("&Close"), this);
    closeButton->setGeometry(560, 16, 65, 33);
    tag(closeButton);
    clusterGrid = new HexGrid(this);
    clusterGrid->setGeometry(16, 56, 609, 361);
    tag(clusterGrid);
    clusterScrollBar = new ClusterScrollBar(this);
    clusterScrollBar->setGeometry(16, 427, 609, 22);
    clusterScrollBar->setRange(0, 100);
    clusterScrollBar->setSingleStep(1);
    clusterScrollBar->setLargeChange(1024);
    tag(clusterScrollBar);
    // The reader is a child of the window and is reused for every read.
    clusterReader = new ClusterReader(this);
    for (QPushButton *b : {previousClusterButton, nextClusterButton, goToClusterButton, closeButton})
        b->setAutoDefault(false);

    connect(nextClusterButton, &QPushButton::clicked, this, &ViewDiskWindow::nextClusterClicked);
    connect(previousClusterButton, &QPushButton::clicked, this, &ViewDiskWindow::previousClusterClicked);
    connect(goToClusterButton, &QPushButton::clicked, this, &ViewDiskWindow::goToClusterClicked);
    connect(closeButton, &QPushButton::clicked, this, &ViewDiskWindow::closeClicked);
    // All cluster moves funnel through this one connection; the scroll bar's changes reach it by
    // way of the field.
    connect(clusterSpin, &QSpinBox::valueChanged, this, &ViewDiskWindow::clusterChanged);
    connect(clusterScrollBar, &QScrollBar::valueChanged, this, &ViewDiskWindow::scrollChanged);
    // The window sees Escape before any control does.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &ViewDiskWindow::closeClicked);
}

void ViewDiskWindow::resizeEvent(QResizeEvent *event)
{
    // Close keeps to the top right; the grid follows every edge; the scroll bar the
    // left, right and bottom edges.
    QDialog::resizeEvent(event);
    const int w = width(), h = height();
    // With the initial 630 by 454 size these give the constructor's geometry: Close at x 560, a
    // 609 by 361 grid and the scroll bar at y 427.
    closeButton->move(w - 70, 16);
    clusterGrid->setGeometry(16, 56, w - 21, h - 93);
    clusterScrollBar->setGeometry(16, h - 27, w - 21, 22);
}

void ViewDiskWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeClicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ViewDiskWindow::closeClicked()
{
    if (isVisible())
        done(QDialog::Rejected);
}

void ViewDiskWindow::nextClusterClicked() { clusterSpin->setClusterValue(qint64(clusterSpin->value()) + 1); }
void ViewDiskWindow::previousClusterClicked() { clusterSpin->setClusterValue(qint64(clusterSpin->value()) - 1); }

void ViewDiskWindow::scrollChanged()
{
    clusterSpin->setClusterValue(clusterScrollBar->value());
}

void ViewDiskWindow::clusterChanged()
{
    // The corrections below move the field and the scroll bar, whose change events
    // would come back here: they are applied in place, and one read follows.
    if (m_inClusterChange)
        return;
    m_inClusterChange = true;
    ClusterReader &disk = *clusterReader;
    // The drive letter is passed to the reader on each read, before the cluster total is asked
    // for.
    disk.setLogicalDrive(m_drive);
    const qint64 total = disk.TotalClusters();
    if (clusterSpin->value() < 0)
        clusterSpin->setClusterValue(qint32(quint32(quint64(total - 1) & 0xFFFFFFFFu)));
    // A number at or past the total wraps to cluster 0.
    if (qint64(clusterSpin->value()) >= total)
        clusterSpin->setClusterValue(0);
    // Setting the scroll bar may clamp it to its own maximum; its change then writes the clamped
    // number into the field, and the guard above keeps that from starting a second read.
    clusterScrollBar->setValue(clusterSpin->value());
    // A scroll bar that had to clamp has written its position into the field.
    const qint64 number = clusterSpin->value();
    disk.setClusterNumber(number);
    disk.setClusterCount(1);
    disk.ReadDrive();
    ++m_clusterReads;
    // The grid is disabled while its data is replaced, and a failed read leaves it empty.
    clusterGrid->setEnabled(false);
    if (disk.StatusCode() == ClusterReader::StatusSuccess)
        clusterGrid->loadFromStream(disk.DiskBufferStream());
    else
        clusterGrid->clear();
    clusterGrid->setEnabled(true);
    m_inClusterChange = false;
}

void ViewDiskWindow::showCluster(qint64 cluster)
{
    // The same number again is read again: the disk may have changed since.
    if (qint64(clusterSpin->value()) == cluster)
        clusterChanged();
    else
        clusterSpin->setClusterValue(cluster);
}

void ViewDiskWindow::showDrive(QChar letter, std::optional<qint32> clusterMaximum)
{
    // The letter is uppercased before being kept; a null letter clears the grid and reads nothing.
    m_drive = letter.toUpper();
    {
        // The new range and number are read once, below, not once per control moved.
        const QSignalBlocker blockField(clusterSpin), blockScroll(clusterScrollBar);
        // Without a maximum, both controls keep the range they had.
        if (clusterMaximum) {
            clusterSpin->setMaximumValue(*clusterMaximum);
            clusterScrollBar->setMaximum(*clusterMaximum);
        }
        clusterSpin->setMinimumValue(0);
        clusterSpin->setClusterValue(0);
        clusterScrollBar->setValue(0);
    }
    if (m_drive.isNull()) {
        clusterGrid->clear();
        return;
    }
    // Cluster 0 of the new drive is read even when the number already was 0.
    clusterChanged();
}

QString ViewDiskWindow::goToProblem(const QString &text, qint64 *number) const
{
    // Returns an empty string when the text is usable, with the number written to *number;
    // otherwise it returns the message to show.
    if (text.isEmpty())
        return QStringLiteral("Type the number of a cluster.");
    // Any character other than a digit, a minus sign included, is refused.
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QStringLiteral("'%1' is not a cluster number: type digits only.").arg(text);
    // The last cluster that can be shown: the field's maximum when it has one, and never
    // beyond the clusters of the volume.
    qint64 last = std::numeric_limits<qint32>::max();
    if (clusterSpin->minimumValue() != clusterSpin->maximumValue())
        last = clusterSpin->maximumValue();
    // A total of 0 or less leaves the limit as it is.
    if (const qint64 total = clusterReader->TotalClusters(); total > 0)
        last = std::min(last, total);
    bool ok = false;
    *number = text.toLongLong(&ok);
    // toLongLong fails on numbers too long for 64 bits, and those are reported as out of range
    // too.
    if (!ok || *number > last)
        return QStringLiteral("'%1' is out of range: the clusters of this drive are numbered 0 to %2.")
            .arg(text)
            .arg(last);
    return {};
}

void ViewDiskWindow::goToClusterClicked()
{
    std::unique_ptr<GoToClusterDialog> dialog(new GoToClusterDialog(this));
    dialog->initialCluster = qint64(clusterSpin->value());
    if (dialog->exec() != QDialog::Accepted)
        return;
    // The text is copied before the dialog is destroyed, because the edit is the dialog's child.
    const QString text = dialog->clusterEdit->text();
    // The dialog is gone before any warning appears.
    dialog.reset();
    qint64 number = 0;
    if (const QString problem = goToProblem(text, &number); !problem.isEmpty()) {
        // Said, and the cluster stays as it is.
        Ask::warning(this, QStringLiteral("Go to Cluster"), problem);
        return;
    }
    clusterSpin->setClusterValue(number);
}

} // namespace oblivo
