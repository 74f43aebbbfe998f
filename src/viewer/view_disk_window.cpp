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
    lineEdit()->setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void ClusterSpinEdit::setClusterValue(qint64 value)
{
    if (m_min != m_max)
        value = std::clamp<qint64>(value, m_min, m_max);
    value = std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setValue(int(value));
}

void ClusterSpinEdit::stepBy(int steps)
{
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
            const qint64 to = qint64(value()) + (hit == QStyle::SC_ScrollBarAddPage ? m_largeChange : -m_largeChange);
            setValue(int(std::clamp<qint64>(to, minimum(), maximum())));
            event->accept();
            return;
        }
    }
    QScrollBar::mousePressEvent(event);
}

// ---- TfrmViewDisk ----

TfrmViewDisk::TfrmViewDisk(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("View Disk Data"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);
    resize(630, 454);
    setSizeGripEnabled(true);

    const auto tag = [](QWidget *w) { w->setProperty("tag", 99); return w; };
    BitBtn2 = new QPushButton(this);
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    BitBtn2->setGeometry(16, 16, 41, 33);
    tag(BitBtn2);
    DCCluster = new ClusterSpinEdit(this);
    QFont spinFont(QStringLiteral("MS Sans Serif"));
    spinFont.setPixelSize(16);
    DCCluster->setFont(spinFont);
    DCCluster->setGeometry(56, 17, 121, 30);
    BitBtn1 = new QPushButton(this);
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    BitBtn1->setGeometry(158, 16, 41, 33);
    tag(BitBtn1);
    btnGo = new QPushButton(style()->standardIcon(QStyle::SP_MediaSeekForward), QStringLiteral("Go to Cluster"), this);
    btnGo->setGeometry(206, 16, 131, 33);
    tag(btnGo);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setGeometry(560, 16, 65, 33);
    tag(btnClose);
    DCClusterContents = new HexGrid(this);
    DCClusterContents->setGeometry(16, 56, 609, 361);
    tag(DCClusterContents);
    DCScroll = new ClusterScrollBar(this);
    DCScroll->setGeometry(16, 427, 609, 22);
    DCScroll->setRange(0, 100);
    DCScroll->setSingleStep(1);
    DCScroll->setLargeChange(1024);
    tag(DCScroll);
    RawDiskAccessComponent = new TRawDiskAccessComponent(this);
    for (QPushButton *b : {BitBtn2, BitBtn1, btnGo, btnClose})
        b->setAutoDefault(false);

    connect(BitBtn1, &QPushButton::clicked, this, &TfrmViewDisk::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmViewDisk::BitBtn2Click);
    connect(btnGo, &QPushButton::clicked, this, &TfrmViewDisk::btnGoClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmViewDisk::btnCloseClick);
    connect(DCCluster, &QSpinBox::valueChanged, this, &TfrmViewDisk::DCClusterChange);
    connect(DCScroll, &QScrollBar::valueChanged, this, &TfrmViewDisk::DCScrollChange);
    // The window sees Escape before any control does.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &TfrmViewDisk::btnCloseClick);
}

void TfrmViewDisk::resizeEvent(QResizeEvent *event)
{
    // Close keeps to the top right; the grid follows every edge; the scroll bar the
    // left, right and bottom edges.
    QDialog::resizeEvent(event);
    const int w = width(), h = height();
    btnClose->move(w - 70, 16);
    DCClusterContents->setGeometry(16, 56, w - 21, h - 93);
    DCScroll->setGeometry(16, h - 27, w - 21, 22);
}

void TfrmViewDisk::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        btnCloseClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmViewDisk::btnCloseClick()
{
    if (isVisible())
        done(QDialog::Rejected);
}

void TfrmViewDisk::BitBtn1Click() { DCCluster->setClusterValue(qint64(DCCluster->value()) + 1); }
void TfrmViewDisk::BitBtn2Click() { DCCluster->setClusterValue(qint64(DCCluster->value()) - 1); }

void TfrmViewDisk::DCScrollChange()
{
    DCCluster->setClusterValue(DCScroll->value());
}

void TfrmViewDisk::DCClusterChange()
{
    // The corrections below move the field and the scroll bar, whose change events
    // would come back here: they are applied in place, and one read follows.
    if (m_inClusterChange)
        return;
    m_inClusterChange = true;
    TRawDiskAccessComponent &disk = *RawDiskAccessComponent;
    disk.setLogicalDrive(m_drive);
    const qint64 total = disk.TotalClusters();
    if (DCCluster->value() < 0)
        DCCluster->setClusterValue(qint32(quint32(quint64(total - 1) & 0xFFFFFFFFu)));
    if (qint64(DCCluster->value()) >= total)
        DCCluster->setClusterValue(0);
    DCScroll->setValue(DCCluster->value());
    // A scroll bar that had to clamp has written its position into the field.
    const qint64 number = DCCluster->value();
    disk.setClusterNumber(number);
    disk.setClusterCount(1);
    disk.ReadDrive();
    ++m_clusterReads;
    DCClusterContents->setEnabled(false);
    if (disk.StatusCode() == TRawDiskAccessComponent::StatusSuccess)
        DCClusterContents->loadFromStream(disk.DiskBufferStream());
    else
        DCClusterContents->clear();
    DCClusterContents->setEnabled(true);
    m_inClusterChange = false;
}

void TfrmViewDisk::showCluster(qint64 cluster)
{
    // The same number again is read again: the disk may have changed since.
    if (qint64(DCCluster->value()) == cluster)
        DCClusterChange();
    else
        DCCluster->setClusterValue(cluster);
}

void TfrmViewDisk::showDrive(QChar letter, std::optional<qint32> clusterMaximum)
{
    m_drive = letter.toUpper();
    {
        // The new range and number are read once, below, not once per control moved.
        const QSignalBlocker blockField(DCCluster), blockScroll(DCScroll);
        if (clusterMaximum) {
            DCCluster->setMaximumValue(*clusterMaximum);
            DCScroll->setMaximum(*clusterMaximum);
        }
        DCCluster->setMinimumValue(0);
        DCCluster->setClusterValue(0);
        DCScroll->setValue(0);
    }
    if (m_drive.isNull()) {
        DCClusterContents->clear();
        return;
    }
    // Cluster 0 of the new drive is read even when the number already was 0.
    DCClusterChange();
}

QString TfrmViewDisk::goToProblem(const QString &text, qint64 *number) const
{
    if (text.isEmpty())
        return QStringLiteral("Type the number of a cluster.");
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QStringLiteral("'%1' is not a cluster number: type digits only.").arg(text);
    // The last cluster that can be shown: the field's maximum when it has one, and never
    // beyond the clusters of the volume.
    qint64 last = std::numeric_limits<qint32>::max();
    if (DCCluster->minimumValue() != DCCluster->maximumValue())
        last = DCCluster->maximumValue();
    if (const qint64 total = RawDiskAccessComponent->TotalClusters(); total > 0)
        last = std::min(last, total);
    bool ok = false;
    *number = text.toLongLong(&ok);
    if (!ok || *number > last)
        return QStringLiteral("'%1' is out of range: the clusters of this drive are numbered 0 to %2.")
            .arg(text)
            .arg(last);
    return {};
}

void TfrmViewDisk::btnGoClick()
{
    std::unique_ptr<TGoCluster> dialog(new TGoCluster(this));
    dialog->InitialCluster = qint64(DCCluster->value());
    if (dialog->exec() != QDialog::Accepted)
        return;
    const QString text = dialog->edtCluster->text();
    dialog.reset();
    qint64 number = 0;
    if (const QString problem = goToProblem(text, &number); !problem.isEmpty()) {
        // Said, and the cluster stays as it is.
        Ask::warning(this, QStringLiteral("Go to Cluster"), problem);
        return;
    }
    DCCluster->setClusterValue(number);
}

} // namespace oblivo
