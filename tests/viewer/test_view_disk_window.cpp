/*
 * Tests of ViewDiskWindow against two unmounted FAT scratch devices created once for the whole
 * run. The FAT32 device is 64 MiB with 4096-byte clusters, and the FAT16 device is 16 MiB with
 * 2048-byte clusters. Chosen cluster-sized blocks are stamped "CLUSTER n", so the grid content
 * shows which block was read. select() hands a drive over the way the main window does: it decodes
 * the drive, records its rows, and calls showDrive with the decoded cluster maximum. The tests
 * cover reloading on drive change, range bounds, trough steps, devices shorter than their file
 * system, the Go to Cluster dialog, and closing with Escape. When scratch volumes are unavailable,
 * init skips every test.
 */
#include "ui/ask.h"
#include "rawdisk/drive_locator.h"
#include "support/scratch_volume.h"
#include "viewer/go_cluster_dialog.h"
#include "rawdisk/drive_decoding.h"
#include "viewer/hex_grid.h"
#include "viewer/view_disk_window.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace oblivo;
using namespace oblivo::test;

namespace {

// Writes "CLUSTER n" at the start of cluster n, through the device itself.
bool markClusters(const QString &device, int clusterBytes, const QList<int> &clusters)
{
    // Cluster n is taken as the nth cluster-sized block counted from the device's first byte, so
    // cluster 0 is the boot sector.
    QFile f(device);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    for (int n : clusters) {
        // The qint64 cast keeps the offset product 64-bit. Any failed seek or write ends the
        // marking with false.
        if (!f.seek(qint64(n) * clusterBytes) || f.write(QByteArray("CLUSTER ") + QByteArray::number(n) + '\0') < 0)
            return false;
    }
    // The result of the final flush is also the result of the whole marking.
    return f.flush();
}

QByteArray shown(const HexGrid *grid)
{
    // The grid's bytes are copied one at a time, so they can be compared with image bytes or text
    // prefixes.
    QByteArray bytes;
    for (qint64 i = 0; i < grid->dataSize(); ++i)
        bytes += char(grid->byteAt(i));
    return bytes;
}

// Answers the next modal Go to Cluster dialog.
void answerGoTo(const QString &text, bool ok, bool typed = false)
{
    // The lambda runs once the modal dialog's event loop is spinning, and finds the dialog as the
    // active modal widget. If no Go to Cluster dialog is open, it does nothing.
    QTimer::singleShot(0, [=] {
        auto *dialog = qobject_cast<GoToClusterDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // In typed mode the text goes through key presses, which exercises the edit's input
        // filtering, and Return acts as OK. The ok flag is not used in this mode.
        if (typed) {
            QTest::keyClicks(dialog->clusterEdit, text);
            QTest::keyClick(dialog->clusterEdit, Qt::Key_Return);
            return;
        }
        dialog->clusterEdit->setText(text);
        (ok ? dialog->okButton : dialog->cancelButton)->click();
    });
}

// Each scratch volume is kept together with its bound letter and its cluster size in bytes. The
// letter stays null until it is bound.
struct Vol {
    std::unique_ptr<ScratchVolume> volume;
    QChar letter;
    int clusterBytes = 0;
};

} // namespace

class TestViewDiskWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void driveChangeLoadsClusterZero();
    void noDriveEmptiesTheGrid();
    void anotherDriveStartsAtZero();
    void boundedNavigation();
    void wrapWithoutMaximum();
    void readFailureEmptiesGrid();
    void goToCluster_data();
    void goToCluster();
    void goToClusterKeys();
    void escapeCloses();

private:
    void select(ViewDiskWindow &w, const Vol &v);
    Vol m_fat32; // maximum from the boot sector
    Vol m_fat16; // under 65536 sectors: no maximum
    // A non-empty value is the reason scratch volumes cannot be made, and it skips every test.
    QString m_skip;
    // These are the name/value rows recorded by the last select call.
    QList<std::pair<QString, QString>> m_rows;
    // This counts select calls, each of which replaces the recorded rows.
    int m_clears = 0;
};

void TestViewDiskWindow::initTestCase()
{
    // The locator is installed before any device is bound to a letter.
    DriveLocator::install();
    ScratchOptions o;
    o.fs = ScratchFs::Fat32;
    // 64 MiB with 8 sectors per cluster gives 4096-byte clusters, so the device holds 16384
    // cluster-sized blocks.
    o.size = 64 << 20;
    o.mkfsArgs = QStringList{QStringLiteral("-s"), QStringLiteral("8")};
    o.label = QStringLiteral("VIEW32");
    o.mount = false;
    // When a reason is returned, no volumes are created, and init skips each test.
    m_skip = ScratchVolume::unavailableReason(o);
    if (!m_skip.isEmpty())
        return;
    m_fat32 = {std::make_unique<ScratchVolume>(o), {}, 4096};
    QVERIFY2(m_fat32.volume->ok(), qPrintable(m_fat32.volume->error()));
    // Block 16383 is the last one of the 16384 blocks.
    QVERIFY(markClusters(m_fat32.volume->device(), 4096, {1, 100, 1024, 16000, 16383}));
    m_fat32.letter = DriveLocator::bindUnlettered(m_fat32.volume->device());

    o.fs = ScratchFs::Fat16;
    // 16 MiB with 4 sectors per cluster gives 2048-byte clusters, so the device holds 8192 blocks.
    o.size = 16 << 20;
    o.mkfsArgs = QStringList{QStringLiteral("-s"), QStringLiteral("4")};
    o.label = QStringLiteral("VIEW16");
    m_fat16 = {std::make_unique<ScratchVolume>(o), {}, 2048};
    QVERIFY2(m_fat16.volume->ok(), qPrintable(m_fat16.volume->error()));
    QVERIFY(markClusters(m_fat16.volume->device(), 2048, {0 + 1, 7000, 8100}));
    m_fat16.letter = DriveLocator::bindUnlettered(m_fat16.volume->device());
    // Both drives must have received a letter.
    QVERIFY(!m_fat32.letter.isNull() && !m_fat16.letter.isNull());
}

void TestViewDiskWindow::cleanupTestCase()
{
    // Only letters that were actually bound are unbound.
    for (const Vol *v : {&m_fat32, &m_fat16})
        if (!v->letter.isNull())
            DriveLocator::unbind(v->letter);
}

void TestViewDiskWindow::init()
{
    // Skipping here skips each test function, because init runs before every one of them.
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    m_rows.clear();
    m_clears = 0;
}

// As the main window hands a drive over: decoded, then shown with its cluster range.
void TestViewDiskWindow::select(ViewDiskWindow &w, const Vol &v)
{
    // A fresh ClusterReader decodes the drive, which yields the panel rows and an optional cluster
    // maximum. The window gets a lowercase letter, and drive() later reports it in uppercase.
    ClusterReader disk;
    disk.setLogicalDrive(v.letter);
    const DriveDecoding decoding = decodeSelectedDrive(disk);
    ++m_clears;
    m_rows.clear();
    for (const InfoRow &row : decoding.rows)
        m_rows.append({row.name, row.value});
    w.showDrive(v.letter.toLower(), decoding.clusterMaximum);
}

void TestViewDiskWindow::driveChangeLoadsClusterZero()
{
    ViewDiskWindow w;
    QVERIFY(!w.isVisible());
    select(w, m_fat32);
    QCOMPARE(m_clears, 1);
    QCOMPARE(m_rows.size(), 23);
    QCOMPARE(m_rows.value(0), std::make_pair(QStringLiteral("Volume Label:"), QStringLiteral("VIEW32")));
    QCOMPARE(m_rows.value(2).second, QStringLiteral("FAT32"));
    // The range ends at the volume's last cluster.
    QCOMPARE(w.clusterSpin->maximumValue(), 16383);
    QCOMPARE(w.clusterScrollBar->maximum(), 16383);
    QCOMPARE(w.clusterSpin->value(), 0);
    // Exactly one read happens, even though the window has never been shown.
    QCOMPARE(w.clusterReads(), 1);
    // Cluster 0, hidden window or not: the boot sector, 256 rows of 16.
    QCOMPARE(w.clusterGrid->dataSize(), qint64(4096));
    // 4096 bytes at 16 bytes per row gives 256 rows.
    QCOMPARE(w.clusterGrid->layout().rowCount(), qint64(256));
    QFile image(m_fat32.volume->image());
    QVERIFY(image.open(QIODevice::ReadOnly));
    QCOMPARE(shown(w.clusterGrid).left(512), image.read(512));
}

void TestViewDiskWindow::noDriveEmptiesTheGrid()
{
    ViewDiskWindow w;
    select(w, m_fat32);
    w.nextClusterClicked();
    QCOMPARE(w.clusterGrid->dataSize(), qint64(4096));
    const int reads = w.clusterReads();
    // A null drive with no maximum empties the grid and resets the number to 0, without a read.
    w.showDrive(QChar(), std::nullopt);
    QCOMPARE(w.clusterGrid->dataSize(), qint64(0));
    QCOMPARE(w.clusterSpin->value(), 0);
    QCOMPARE(w.clusterReads(), reads);
    QVERIFY(w.drive().isNull());
}

void TestViewDiskWindow::anotherDriveStartsAtZero()
{
    ViewDiskWindow w;
    select(w, m_fat32);
    QCOMPARE(w.drive(), m_fat32.letter.toUpper());
    w.nextClusterClicked();
    QCOMPARE(w.clusterSpin->value(), 1);
    const int reads = w.clusterReads();
    // Another drive resets the number and reloads.
    select(w, m_fat16);
    QCOMPARE(w.clusterSpin->value(), 0);
    QCOMPARE(w.clusterReads(), reads + 1);
    QCOMPARE(w.clusterGrid->dataSize(), qint64(2048));
    QVERIFY(shown(w.clusterGrid).startsWith(QByteArray("\xEB", 1)));
}

void TestViewDiskWindow::boundedNavigation()
{
    ViewDiskWindow w;
    select(w, m_fat32);
    const int reads = w.clusterReads();
    // Previous at 0: nothing happens, nothing is read.
    QTest::mouseClick(w.previousClusterButton, Qt::LeftButton);
    QCOMPARE(w.clusterSpin->value(), 0);
    QCOMPARE(w.clusterReads(), reads);
    QTest::mouseClick(w.nextClusterButton, Qt::LeftButton);
    QCOMPARE(w.clusterSpin->value(), 1);
    // The spin box and the scroll bar stay in step.
    QCOMPARE(w.clusterScrollBar->value(), 1);
    QVERIFY(shown(w.clusterGrid).startsWith("CLUSTER 1"));
    // Trough clicks move by 1024.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.clusterScrollBar->setValue(0);
    QCOMPARE(w.clusterSpin->value(), 0);
    // A click in the trough after the handle moves forward by 1024. A click before the handle,
    // further down, moves back by 1024.
    QTest::mouseClick(w.clusterScrollBar, Qt::LeftButton, {}, w.clusterScrollBar->troughPoint(true));
    QCOMPARE(w.clusterScrollBar->value(), 1024);
    QCOMPARE(w.clusterSpin->value(), 1024);
    QVERIFY(shown(w.clusterGrid).startsWith("CLUSTER 1024"));
    QTest::mouseClick(w.clusterScrollBar, Qt::LeftButton, {}, w.clusterScrollBar->troughPoint(true));
    QCOMPARE(w.clusterSpin->value(), 2048);
    QTest::mouseClick(w.clusterScrollBar, Qt::LeftButton, {}, w.clusterScrollBar->troughPoint(false));
    QCOMPARE(w.clusterSpin->value(), 1024);
    // Near the end a trough click stops at the maximum: the volume's last cluster.
    w.clusterSpin->setClusterValue(16000);
    QTest::mouseClick(w.clusterScrollBar, Qt::LeftButton, {}, w.clusterScrollBar->troughPoint(true));
    QCOMPARE(w.clusterSpin->value(), 16383);
    QCOMPARE(w.clusterScrollBar->value(), 16383);
    QVERIFY(shown(w.clusterGrid).startsWith("CLUSTER 16383"));
    w.hide();
    // The field's up arrow key.
    w.clusterSpin->setClusterValue(99);
    w.clusterSpin->setFocus();
    // The Up key adds one, 99 to 100, and loads cluster 100.
    QTest::keyClick(w.clusterSpin, Qt::Key_Up);
    QCOMPARE(w.clusterSpin->value(), 100);
    QVERIFY(shown(w.clusterGrid).startsWith("CLUSTER 100"));
    // Typing is refused.
    QTest::keyClicks(w.clusterSpin, QStringLiteral("7"));
    QCOMPARE(w.clusterSpin->value(), 100);
    // The field stays within its maximum, the volume's last cluster.
    const qint64 total = w.clusterReader->TotalClusters();
    QCOMPARE(total, qint64(16384));
    // 1 << 20 is far above the maximum and is clamped to 16383.
    w.clusterSpin->setClusterValue(1 << 20);
    QCOMPARE(qint64(w.clusterSpin->value()), total - 1);
    QCOMPARE(qint64(w.clusterScrollBar->value()), total - 1);
    QVERIFY(shown(w.clusterGrid).startsWith("CLUSTER 16383"));
    w.clusterSpin->setClusterValue(16000);
    QVERIFY(shown(w.clusterGrid).startsWith("CLUSTER 16000"));
    QCOMPARE(w.clusterScrollBar->value(), 16000);
}

void TestViewDiskWindow::wrapWithoutMaximum()
{
    ViewDiskWindow w;
    select(w, m_fat16);
    QCOMPARE(m_rows.size(), 23);
    // A small FAT volume states no 32-bit sector count; the range is still the volume's
    // own: every cluster-sized block of it, up to the last one.
    const qint64 total = w.clusterReader->TotalClusters();
    // 16 MiB divided by 2048 bytes gives 8192 blocks.
    QCOMPARE(total, qint64(8192));
    // Although the decoding gives no maximum, the range still ends at the reader's own total minus
    // one.
    QCOMPARE(qint64(w.clusterSpin->maximumValue()), total - 1);
    QCOMPARE(qint64(w.clusterScrollBar->maximum()), total - 1);
    // Previous at 0 stays at 0 and does not go to the end.
    w.previousClusterClicked();
    QCOMPARE(w.clusterSpin->value(), 0);
    w.clusterSpin->setClusterValue(total - 1);
    QCOMPARE(qint64(w.clusterSpin->value()), total - 1);
    // The test expects status code 9999 after reading the last block.
    QCOMPARE(w.clusterReader->StatusCode(), 9999);
    QFile image(m_fat16.volume->image());
    QVERIFY(image.open(QIODevice::ReadOnly));
    QVERIFY(image.seek((total - 1) * 2048));
    // The shown block must equal the image's bytes from offset (total - 1) * 2048.
    QCOMPARE(shown(w.clusterGrid), image.read(2048));
    // The count itself is the sector after the volume: never asked for.
    w.clusterSpin->setClusterValue(total);
    QCOMPARE(qint64(w.clusterSpin->value()), total - 1);
    w.clusterSpin->setClusterValue(7000);
    QVERIFY(shown(w.clusterGrid).startsWith("CLUSTER 7000"));
}

void TestViewDiskWindow::readFailureEmptiesGrid()
{
    // A volume whose device ends before its file system does: the clusters past the
    // end cannot be read.
    ScratchOptions o;
    o.fs = ScratchFs::Fat16;
    o.size = 16 << 20;
    o.mkfsArgs = QStringList{QStringLiteral("-s"), QStringLiteral("4")};
    o.mount = false;
    ScratchVolume vol(o);
    QVERIFY2(vol.ok(), qPrintable(vol.error()));
    // The image is truncated to 8 MiB, and losetup -c makes the loop device take the new size. The
    // device now holds 4096 blocks of 2048 bytes, while the file system still claims 8192.
    QVERIFY(QFile::resize(vol.image(), 8 << 20));
    QCOMPARE(ScratchVolume::run(QStringLiteral("losetup"), {QStringLiteral("-c"), vol.device()}), 0);
    // The device is bound to a letter for the life of this scope.
    const ScopedDriveBinding binding(vol.device());

    // The range follows the device, not the file system's claim: no cluster past the
    // device's end is asked for, and its last cluster is read whole.
    ViewDiskWindow w;
    // No ScratchVolume is owned here, only the bound letter and the cluster size.
    select(w, {nullptr, binding.letter(), 2048});
    QCOMPARE(w.clusterGrid->dataSize(), qint64(2048));
    // 8 MiB divided by 2048 gives 4096 blocks, so the maximum is 4095, not the file system's 8191.
    QCOMPARE(w.clusterSpin->maximumValue(), 4095);
    // 6000 lies beyond the device and is clamped to 4095.
    w.clusterSpin->setClusterValue(6000);
    QCOMPARE(w.clusterSpin->value(), 4095);
    QCOMPARE(w.clusterReader->StatusCode(), 9999);
    QFile image(vol.image());
    QVERIFY(image.open(QIODevice::ReadOnly));
    QVERIFY(image.seek(4095 * 2048));
    QCOMPARE(shown(w.clusterGrid), image.read(2048));
    // A block inside the device still reads a whole 2048-byte cluster.
    w.clusterSpin->setClusterValue(3);
    QCOMPARE(w.clusterGrid->dataSize(), qint64(2048));
}

void TestViewDiskWindow::goToCluster_data()
{
    // Each row gives the volume, the starting cluster, the text entered, OK or Cancel, the
    // expected cluster afterwards, and whether an error message is expected.
    QTest::addColumn<QString>("volume");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("errorShown");
    QTest::newRow("a number") << "fat32" << 0 << "100" << true << 100 << false;
    // Numbers that are no cluster of the drive are explained, and nothing moves.
    QTest::newRow("above the maximum, beyond the volume") << "fat32" << 5 << "99999" << true << 5 << true;
    // 9000 is above the FAT16 device's last block, 8191.
    QTest::newRow("beyond the volume, no maximum") << "fat16" << 5 << "9000" << true << 5 << true;
    QTest::newRow("within the volume, no maximum") << "fat16" << 5 << "8100" << true << 8100 << false;
    // Values of 2^32 and above are refused on a 16384-cluster volume.
    QTest::newRow("2^32") << "fat32" << 7 << "4294967296" << true << 7 << true;
    QTest::newRow("2^32 + 100") << "fat32" << 7 << "4294967396" << true << 7 << true;
    QTest::newRow("empty box") << "fat32" << 7 << "" << true << 7 << true;
    QTest::newRow("beyond 64 bits") << "fat32" << 7 << "99999999999999999999" << true << 7 << true;
    QTest::newRow("pasted letters") << "fat32" << 7 << "12ab" << true << 7 << true;
    // Cancel changes nothing and shows no message.
    QTest::newRow("cancel") << "fat32" << 7 << "100" << false << 7 << false;
}

void TestViewDiskWindow::goToCluster()
{
    QFETCH(QString, volume);
    QFETCH(int, start);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, expected);
    QFETCH(bool, errorShown);
    ViewDiskWindow w;
    select(w, volume == QLatin1String("fat32") ? m_fat32 : m_fat16);
    w.clusterSpin->setClusterValue(start);
    QStringList errors;
    // The handler collects each message text in place of a message box and answers Ok. The
    // previous handler is returned so it can be restored.
    const Ask::Handler previous = Ask::setHandler([&](QWidget *, const AskRequest &r) {
        errors << r.text;
        return QMessageBox::Ok;
    });
    // The answer is queued before the click, because the modal dialog blocks goToClusterClicked
    // until it closes.
    answerGoTo(text, ok);
    w.goToClusterClicked();
    Ask::setHandler(previous);
    QCOMPARE(w.clusterSpin->value(), expected);
    QCOMPARE(!errors.isEmpty(), errorShown);
    if (errorShown && !text.isEmpty())
        QVERIFY2(errors.first().contains(QLatin1Char('\'') + text + QLatin1Char('\'')), qPrintable(errors.first()));
    // This picks the numeric entries, whose third and fourth characters are digits, such as "9000"
    // and "4294967296". Those must be reported as "out of range", while "12ab" and "" are not.
    if (errorShown && text.size() > 3 && text.at(2).isDigit() && text.at(3).isDigit())
        QVERIFY2(errors.first().contains(QStringLiteral("out of range")), qPrintable(errors.first()));
    if (expected == 100)
        QVERIFY(shown(w.clusterGrid).startsWith("CLUSTER 100"));
    QVERIFY(w.findChildren<GoToClusterDialog *>().isEmpty()); // destroyed after use
}

void TestViewDiskWindow::goToClusterKeys()
{
    ViewDiskWindow w;
    select(w, m_fat32);
    w.clusterSpin->setClusterValue(3);
    // The box opens with "3" selected: typing replaces it; letters, '-' and blanks are
    // dropped; Backspace works; Enter is OK.
    answerGoTo(QStringLiteral("1a- 0\b00"), true, true);
    w.goToClusterClicked();
    QCOMPARE(w.clusterSpin->value(), 100);

    GoToClusterDialog dialog;
    // initialCluster is set before show, and the box opens with that number fully selected.
    dialog.initialCluster = 42;
    dialog.show();
    QCOMPARE(dialog.clusterEdit->text(), QStringLiteral("42"));
    QCOMPARE(dialog.clusterEdit->selectedText(), QStringLiteral("42"));
    // "Cluster:" is shown whole, above the box.
    QVERIFY(dialog.clusterLabel->width() >= dialog.clusterLabel->sizeHint().width());
    QVERIFY(dialog.clusterLabel->height() >= dialog.clusterLabel->sizeHint().height());
    QVERIFY(dialog.clusterLabel->geometry().bottom() < dialog.clusterEdit->geometry().top());
    // Escape rejects the dialog and hides it.
    QTest::keyClick(dialog.okButton, Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

void TestViewDiskWindow::escapeCloses()
{
    ViewDiskWindow w;
    select(w, m_fat32);
    w.clusterSpin->setClusterValue(100);
    const int reads = w.clusterReads();
    // Escape closes the window whether the grid or the Go to Cluster button has focus. The window
    // is shown again before each try.
    for (QWidget *focus : {static_cast<QWidget *>(w.clusterGrid), static_cast<QWidget *>(w.goToClusterButton)}) {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }
    // Reopening shows what was shown, without a read.
    w.show();
    QCOMPARE(w.clusterReads(), reads);
    QVERIFY(shown(w.clusterGrid).startsWith("CLUSTER 100"));
    // The close button hides the window.
    QTest::mouseClick(w.closeButton, Qt::LeftButton);
    QVERIFY(!w.isVisible());
}

QTEST_MAIN(TestViewDiskWindow)
#include "test_view_disk_window.moc"
