/*
 * End-to-end test of the drive information panel as MainWindow shows it, wired to a ViewDiskWindow
 * through connectViewer. Two unmounted scratch devices, one FAT32 and one NTFS, are listed through
 * a two-line mountinfo text. The drive letters the resulting VolumeTable gives them are bound in
 * DriveLocator, so raw reads resolve the same letters. The test checks that nothing is read before
 * the window is shown and a drive is selected. It checks that selecting a drive fills the panel,
 * that switching drives replaces the rows, and that "View Data" shows cluster 0 without another
 * read. The windows live in an inner scope so they are destroyed before the letters are unbound.
 */
#include "app/main_window.h"
#include "rawdisk/drive_locator.h"
#include "support/scratch_volume.h"
#include "viewer/hex_grid.h"
#include "viewer/view_disk_window.h"
#include "app/viewer_wiring.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

using namespace oblivo;
using namespace oblivo::test;

namespace {

// The panel as the main window shows it: name and value of every row.
QList<std::pair<QString, QString>> panelRows(const MainWindow &main)
{
    QList<std::pair<QString, QString>> rows;
    // Slots are read until kInfoSlots is reached or the first slot without a name label. The
    // result's size is therefore the number of leading slots that have labels.
    for (int i = 0; i < MainWindow::kInfoSlots && main.infoNameLabel(i); ++i)
        rows.append({main.infoNameLabel(i)->text(), main.infoValueLabel(i)->text()});
    return rows;
}

QString valueOf(const QList<std::pair<QString, QString>> &rows, const QString &name)
{
    for (const auto &r : rows)
        if (r.first == name)
            return r.second;
    // This sentinel makes a missing name fail the comparison with a readable value, instead of
    // matching a row whose value is empty.
    return QStringLiteral("<missing>");
}

} // namespace

class TestInfoPanel : public QObject {
    Q_OBJECT
private slots:
    void panelThroughMainWindow();
};

void TestInfoPanel::panelThroughMainWindow()
{
    ScratchOptions fat;
    fat.fs = ScratchFs::Fat32;
    // 40 << 20 bytes is 40 MiB, which is 81920 sectors of 512 bytes, as the Sector Count row
    // expects.
    fat.size = 40 << 20;
    fat.label = QStringLiteral("PANEL32");
    // The mkfs options set 2 sectors per cluster and the volume ID. The panel later shows these as
    // Sectors/Cluster 2 and Serial Number 00C0FFEE.
    fat.mkfsArgs = QStringList{QStringLiteral("-s"), QStringLiteral("2"), QStringLiteral("-i"), QStringLiteral("00C0FFEE")};
    // The volume is not mounted, so it is reached only through raw reads of the device.
    fat.mount = false;
    // The NTFS options copy the FAT ones, including size and mount, then replace the file system,
    // label and mkfs options.
    ScratchOptions ntfs = fat;
    ntfs.fs = ScratchFs::Ntfs;
    ntfs.label = QStringLiteral("PANELNT");
    // A 4096-byte cluster with 512-byte sectors gives the 8 sectors per cluster checked below.
    ntfs.mkfsArgs = QStringList{QStringLiteral("-c"), QStringLiteral("4096")};
    OBLIVO_REQUIRE_SCRATCH(fat);
    OBLIVO_REQUIRE_SCRATCH(ntfs);
    ScratchVolume fatVol(fat), ntfsVol(ntfs);
    QVERIFY2(fatVol.ok(), qPrintable(fatVol.error()));
    QVERIFY2(ntfsVol.ok(), qPrintable(ntfsVol.error()));

    // The main window lists the two devices as drives D and E; the raw reads find them
    // through the same letters.
    const QString mountinfo = QStringLiteral("90 1 7:0 / /media/one rw - vfat %1 rw\n"
                                             "91 1 7:1 / /media/two rw - ntfs %2 rw\n")
                                  .arg(fatVol.device(), ntfsVol.device());
    // The table is built from the two-line mountinfo text, so it must hold exactly the two scratch
    // devices.
    const VolumeTable table = VolumeTable::fromSources({mountinfo, {}, QStringLiteral("/sys"), QStringLiteral("/dev"), false, {}, {}});
    QCOMPARE(table.volumes().size(), 2);
    // The letters are taken from the table rather than fixed, and the same letters are then bound
    // for raw access.
    const QChar fatLetter = table.byDevice(fatVol.device())->letter;
    const QChar ntfsLetter = table.byDevice(ntfsVol.device())->letter;
    DriveLocator::bindDevice(fatLetter, fatVol.device());
    DriveLocator::bindDevice(ntfsLetter, ntfsVol.device());

    {
        // MainWindow takes a function that returns the volume table. The lambda holds its own copy
        // of the table.
        MainWindow main([table] { return table; });
        ViewDiskWindow viewer(&main);
        connectViewer(main, viewer);
        // Before the main window is shown, nothing is read.
        QVERIFY(panelRows(main).isEmpty());
        QCOMPARE(viewer.clusterReads(), 0);

        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Nothing is selected at the start, and nothing read.
        QVERIFY(main.selectedDrive().isNull());
        QCOMPARE(viewer.clusterReads(), 0);
        QCOMPARE(viewer.clusterGrid->dataSize(), qint64(0));
        // Selecting a row updates both the main window's drive and the viewer's drive.
        main.driveListWidget->setCurrentRow(0);
        QCOMPARE(main.selectedDrive(), fatLetter);
        QCOMPARE(viewer.drive(), fatLetter);
        auto rows = panelRows(main);
        // The FAT32 decoding yields 23 panel rows.
        QCOMPARE(rows.size(), 23);
        QCOMPARE(rows.value(0), std::make_pair(QStringLiteral("Volume Label:"), QStringLiteral("PANEL32")));
        QCOMPARE(rows.value(1), std::make_pair(QStringLiteral("Serial Number:"), QStringLiteral("00C0FFEE")));
        QCOMPARE(rows.value(2), std::make_pair(QStringLiteral("Filesystem:"), QStringLiteral("FAT32")));
        QCOMPARE(valueOf(rows, QStringLiteral("Sectors/Cluster:")), QStringLiteral("2"));
        QCOMPARE(valueOf(rows, QStringLiteral("Sector Count:")), QStringLiteral("81920 (40 MB)"));
        // 81920 sectors at 2 sectors per cluster gives 40960 clusters, so the largest cluster
        // number is 40959.
        QCOMPARE(viewer.clusterSpin->maximumValue(), 81920 / 2 - 1);

        // Selecting the NTFS drive replaces the rows.
        main.driveListWidget->setCurrentRow(1);
        QCOMPARE(main.selectedDrive(), ntfsLetter);
        rows = panelRows(main);
        // The NTFS decoding has 19 rows, and the slot count shrinks to match.
        QCOMPARE(rows.size(), 19);
        QCOMPARE(rows.value(0).second, QStringLiteral("PANELNT"));
        QCOMPARE(rows.value(2).second, QStringLiteral("NTFS"));
        // Row 14 is a heading: it has no value and a bold name, while row 13 above it is not bold.
        QCOMPARE(rows.value(14), std::make_pair(QStringLiteral("Master File Table Info"), QString()));
        QVERIFY(main.infoNameLabel(14)->font().bold());
        QVERIFY(!main.infoNameLabel(13)->font().bold());
        QCOMPARE(valueOf(rows, QStringLiteral("Sectors/Cluster:")), QStringLiteral("8"));
        // (40 << 20) / 512 - 1 = 81919, followed by the size text.
        QCOMPARE(valueOf(rows, QStringLiteral("Total Sector Count:")), QString::number((40 << 20) / 512 - 1) + QStringLiteral(" (40 MB)"));

        // "View Data" shows cluster 0 of the drive: its boot sector, without a new read.
        const int reads = viewer.clusterReads();
        // The checks are queued before the click because the click does not return while the
        // viewer is open. The queued lambda runs during that wait, inspects the grid, and closes
        // the viewer.
        QTimer::singleShot(0, &viewer, [&viewer] {
            QVERIFY(viewer.isVisible());
            // The grid holds one 4096-byte cluster, matching the NTFS cluster size set above.
            QCOMPARE(viewer.clusterGrid->dataSize(), qint64(4096));
            QCOMPARE(viewer.clusterGrid->byteAt(3), quint8('N'));
            QCOMPARE(viewer.clusterGrid->horizontalScrollBar()->maximum(), 0);
            // If OBLIVO_SCREENSHOTS names a directory, screenshots are saved there with bytes 0x03
            // to 0x0A selected.
            if (qEnvironmentVariableIsSet("OBLIVO_SCREENSHOTS")) {
                viewer.clusterGrid->setFocus();
                viewer.clusterGrid->setCaret(0x03);
                viewer.clusterGrid->setCaret(0x0A, true);
                viewer.grab().save(qEnvironmentVariable("OBLIVO_SCREENSHOTS") + QStringLiteral("/viewer.png"));
            }
            viewer.closeClicked();
        });
        // The "View Data" button is found by its text among all tool buttons. If several match,
        // the last one wins.
        QList<QToolButton *> buttons = main.findChildren<QToolButton *>();
        QToolButton *viewData = nullptr;
        for (QToolButton *b : buttons)
            if (b->text().contains(QLatin1String("View Data")))
                viewData = b;
        QVERIFY(viewData);
        viewData->click();
        // Cluster 0 was already read when the drive was selected, so opening the viewer adds no
        // read.
        QCOMPARE(viewer.clusterReads(), reads);
        QVERIFY(!viewer.isVisible());
        if (qEnvironmentVariableIsSet("OBLIVO_SCREENSHOTS"))
            main.grab().save(qEnvironmentVariable("OBLIVO_SCREENSHOTS") + QStringLiteral("/info-panel.png"));
    }
    // The letters are unbound only after the inner scope has destroyed both windows.
    DriveLocator::unbind(fatLetter);
    DriveLocator::unbind(ntfsLetter);
}

QTEST_MAIN(TestInfoPanel)
#include "test_info_panel.moc"
