#pragma once
// "View Disk Data": one cluster of the selected drive as a hex dump, moved by number.
// The main window hands it each newly shown drive with the cluster range its boot
// sector gives; cluster 0 is loaded then, whether the window is on screen or not.
#include "rawdisk/raw_disk_access_component.h"

#include <QDialog>
#include <QScrollBar>
#include <QSpinBox>
#include <optional>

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

class ViewDiskWindow : public QDialog {
    Q_OBJECT
public:
    explicit ViewDiskWindow(QWidget *parent = nullptr);

    // Shows cluster 0 of the drive, with the new range when the boot sector gave one
    // (the maximum already set stays otherwise). A null letter: no drive, an empty grid.
    void showDrive(QChar letter, std::optional<qint32> clusterMaximum);
    QChar drive() const { return m_drive; }
    // Reads and shows that cluster of the current drive, as Go to Cluster would.
    void showCluster(qint64 cluster);

    QPushButton *previousClusterButton = nullptr;
    ClusterSpinEdit *clusterSpin = nullptr;
    QPushButton *nextClusterButton = nullptr;
    QPushButton *goToClusterButton = nullptr;
    QPushButton *closeButton = nullptr;
    HexGrid *clusterGrid = nullptr;
    ClusterScrollBar *clusterScrollBar = nullptr;
    ClusterReader *clusterReader = nullptr;

    // How many cluster reads were made (each change of number reads once).
    int clusterReads() const { return m_clusterReads; }

public slots:
    void clusterChanged();
    void scrollChanged();
    void nextClusterClicked();
    void previousClusterClicked();
    void goToClusterClicked();
    void closeClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Why a Go to Cluster entry cannot be shown; empty when it can.
    QString goToProblem(const QString &text, qint64 *number) const;

    QChar m_drive;
    bool m_inClusterChange = false;
    int m_clusterReads = 0;
};

} // namespace oblivo
