#pragma once
// "View Disk Data": one cluster of the selected drive as a hex dump, moved by number.
// The same window decodes the boot sector of each newly selected drive into the main
// window's information panel, shown or not.
#include "rawdisk/raw_disk_access_component.h"

#include <QComboBox>
#include <QDialog>
#include <QScrollBar>
#include <QSpinBox>
#include <functional>

class QPushButton;

namespace oblivo {

class HexGrid;

// Number field whose bounds only hold when they differ: with minimum == maximum any
// value, also a negative one, is taken. Typing is refused; buttons and arrow keys step.
class ClusterSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit ClusterSpinEdit(QWidget *parent = nullptr);
    int minimumValue() const { return m_min; }
    int maximumValue() const { return m_max; }
    void setMinimumValue(int value) { m_min = value; }
    void setMaximumValue(int value) { m_max = value; }
    // Clamps into [minimum, maximum] when they differ; changes fire valueChanged.
    void setClusterValue(qint64 value);
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_min = 0;
    int m_max = 0;
};

// Scroll bar with a thumb of fixed size whose trough clicks move by largeChange.
class ClusterScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit ClusterScrollBar(QWidget *parent = nullptr);
    int largeChange() const { return m_largeChange; }
    void setLargeChange(int step) { m_largeChange = step; }
    // Where a click moves the position by largeChange forward (or back).
    QPoint troughPoint(bool forward) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_largeChange = 1;
};

// The hidden drive selector: holds a lower-case letter; a different letter (or the
// first one) fires driveChanged, the same letter again does nothing.
class DriveSelector : public QComboBox {
    Q_OBJECT
public:
    explicit DriveSelector(QWidget *parent = nullptr);
    QChar drive() const { return m_drive; }
    void setDrive(QChar letter);
    // Back to no current drive: the next letter, whichever, counts as a change.
    void forget();
signals:
    void driveChanged();
private:
    QChar m_drive;
};

class TfrmViewDisk : public QDialog {
    Q_OBJECT
public:
    explicit TfrmViewDisk(QWidget *parent = nullptr);

    // Where the drive information goes (the main window's panel).
    void setInfoSink(std::function<void()> clearInfoRows,
                     std::function<void(const QString &, const QString &)> addInfoRow);

    bool IgnoreDriveChange = true;

    QPushButton *BitBtn2 = nullptr;
    ClusterSpinEdit *DCCluster = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *btnGo = nullptr;
    QPushButton *btnClose = nullptr;
    HexGrid *DCClusterContents = nullptr;
    ClusterScrollBar *DCScroll = nullptr;
    DriveSelector *DCDrive = nullptr;
    TRawDiskAccessComponent *RawDiskAccessComponent = nullptr;

    // How many cluster reads were made (each change of number reads once).
    int clusterReads() const { return m_clusterReads; }

public slots:
    void DCDriveChange();
    void DCClusterChange();
    void DCScrollChange();
    void BitBtn1Click();
    void BitBtn2Click();
    void btnGoClick();
    void btnCloseClick();
    void FormActivate();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QChar driveLetter() const { return DCDrive->drive().toUpper(); }
    std::function<void()> m_clearInfoRows;
    std::function<void(const QString &, const QString &)> m_addInfoRow;
    bool m_inClusterChange = false;
    int m_clusterReads = 0;
};

} // namespace oblivo
