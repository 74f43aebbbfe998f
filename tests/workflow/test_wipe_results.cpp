// What a wipe leaves in the window: the report, one click away, and the clusters the
// read-back found not overwritten, each a double-click away from the cluster viewer. A
// real wipe on a loop volume through a disk that loses some writes.
#include "app/open_url.h"
#include "engine/erase_methods.h"
#include "platform/wipe_file_ops.h"
#include "viewer/hex_grid.h"
#include "viewer/view_disk_window.h"
#include "app/viewer_wiring.h"
#include "window_rig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace oblivo;
using namespace oblivo::test;

namespace {

const QByteArray kMarker = QByteArrayLiteral("LOST-WRITE ");

// The first chunk of the first temporary file never receives a pass: it keeps a marker,
// as a device that acknowledges writes it does not store would. The sweep over the
// lowest free clusters after the fill is lost the same way, so the marker stays.
class LosingDisk : public WipeFileOps {
public:
    LosingDisk()
    {
        for (int i = 0; i < kChunkSize; ++i)
            m_marker[i] = uint8_t(kMarker[i % kMarker.size()]);
    }

    bool queryFreeSpace(FileHandle dir, FreeSpace &space) override { return m_real.queryFreeSpace(dir, space); }
    FileHandle openRoot(const std::string &root, int &error) override { return m_real.openRoot(root, error); }
    bool identify(FileHandle handle, FileIdentity &id) override { return m_real.identify(handle, id); }
    bool identifyPath(const std::string &path, FileIdentity &id) override { return m_real.identifyPath(path, id); }
    int makeDirectory(FileHandle dir, const std::string &name) override { return m_real.makeDirectory(dir, name); }
    FileHandle openDirectory(FileHandle dir, const std::string &name, int &error) override
    {
        return m_real.openDirectory(dir, name, error);
    }
    FileHandle createFile(FileHandle dir, const std::string &name, int &error) override
    {
        const FileHandle h = m_real.createFile(dir, name, error);
        if (name == "$oblivo.tmp")
            m_sweep = h;
        if (!m_firstSeen && h != kNoHandle) {
            m_first = h;
            m_firstSeen = true;
        }
        return h;
    }
    void setHiddenArchive(FileHandle file) override { m_real.setHiddenArchive(file); }
    int64_t writeRepeated(FileHandle file, const uint8_t *chunk, int chunkSize, int64_t offset, int64_t length) override
    {
        if (file == m_sweep && file != kNoHandle)
            return length;
        const int64_t n = m_real.writeRepeated(file, chunk, chunkSize, offset, length);
        if (file == m_first && offset == 0 && n >= kChunkSize)
            m_real.writeRepeated(file, m_marker, kChunkSize, 0, kChunkSize);
        return n;
    }
    int flush(FileHandle file) override { return m_real.flush(file); }
    void close(FileHandle handle) override
    {
        if (handle == m_first)
            m_first = kNoHandle; // the number may come back for another file
        if (handle == m_sweep)
            m_sweep = kNoHandle;
        m_real.close(handle);
    }
    std::vector<std::string> listFiles(FileHandle dir) override { return m_real.listFiles(dir); }
    int removeFile(FileHandle dir, const std::string &name) override { return m_real.removeFile(dir, name); }
    int removeDirectory(FileHandle dir, const std::string &name) override { return m_real.removeDirectory(dir, name); }

private:
    WipeFileOps &m_real = systemWipeFileOps();
    alignas(4096) uint8_t m_marker[kChunkSize];
    FileHandle m_first = kNoHandle;
    FileHandle m_sweep = kNoHandle;
    bool m_firstSeen = false;
};

QJsonObject readJson(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

void startWipe(Rig &rig)
{
    QTest::mouseClick(rig.window.wipeButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(rig.flow->job().outcome() != WipeJob::Outcome::Running, 600000);
    QTRY_VERIFY(rig.idle());
}

} // namespace

class TestWipeResults : public QObject {
    Q_OBJECT
private slots:
    void reportAndMismatchesFromTheWindow();
};

void TestWipeResults::reportAndMismatchesFromTheWindow()
{
    ScratchOptions o;
    o.fs = ScratchFs::Ntfs;
    o.size = 32 << 20;
    o.label = QStringLiteral("RESULTS");
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume v(o);
    QVERIFY2(v.ok(), qPrintable(v.error()));
    Rig rig(v);
    ViewDiskWindow viewer(&rig.window);
    connectViewer(rig.window, viewer);
    rig.skipPages(true, true, true);
    rig.settings.verifyCheck->setChecked(true);
    LosingDisk disk;
    rig.flow->job().setFileOps(&disk);
    QVERIFY(!rig.window.bOpenReport->isVisible());

    startWipe(rig);
    QCOMPARE(rig.flow->job().outcome(), WipeJob::Outcome::VerifyFailed);
    const QString pdf = rig.flow->job().reportPdfPath();
    QVERIFY(QFile::exists(pdf));
    const QJsonArray ranges = readJson(rig.flow->job().reportJsonPath())
                                  .value(QStringLiteral("verification")).toObject()
                                  .value(QStringLiteral("mismatchRanges")).toArray();
    QVERIFY2(!ranges.isEmpty(), qPrintable(rig.log().join('\n')));
    const qint64 first = qint64(ranges.first()[QStringLiteral("firstCluster")].toDouble());

    // "Open report" opens the PDF; when nothing can show it, a message says so.
    QVERIFY(rig.window.bOpenReport->isVisible());
    QList<QUrl> opened;
    bool canOpen = true;
    const UrlOpener previous = setUrlOpener([&](const QUrl &url) { opened << url; return canOpen; });
    QTest::mouseClick(rig.window.bOpenReport, Qt::LeftButton);
    canOpen = false;
    rig.asked.clear();
    QTest::mouseClick(rig.window.bOpenReport, Qt::LeftButton);
    setUrlOpener(previous);
    QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(pdf)}));
    QCOMPARE(rig.asked, QStringList{QStringLiteral("No program could be started to show %1.").arg(pdf)});

    // The line of the first range carries its cluster; a double-click shows it in the viewer.
    QTableWidgetItem *line = nullptr;
    for (int row = 0; row < rig.window.taskLog->rowCount() && !line; ++row)
        if (QTableWidgetItem *item = rig.window.taskLog->item(row, 0); item && item->data(MainWindow::kTaskClusterRole).isValid())
            line = item;
    QVERIFY2(line, qPrintable(rig.log().join('\n')));
    QCOMPARE(line->data(MainWindow::kTaskClusterRole).toLongLong(), first);
    QVERIFY2(line->text().contains(QString::number(first)), qPrintable(line->text()));
    qint64 shownCluster = -1;
    QByteArray shownBytes;
    QTimer look;
    connect(&look, &QTimer::timeout, &viewer, [&] {
        if (!viewer.isVisible())
            return;
        look.stop();
        shownCluster = viewer.clusterSpin->value();
        for (qint64 i = 0; i < kMarker.size() && i < viewer.clusterGrid->dataSize(); ++i)
            shownBytes += char(viewer.clusterGrid->byteAt(i));
        viewer.closeClicked();
    });
    look.start(20);
    // The viewer follows the selected drive, read anew after the wipe.
    QTRY_COMPARE(viewer.drive(), rig.window.selectedDrive());
    rig.window.taskLog->scrollToItem(line);
    const QPoint at = rig.window.taskLog->visualItemRect(line).center();
    // A double-click as a mouse makes it: a click, then the second press.
    QTest::mouseClick(rig.window.taskLog->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(rig.window.taskLog->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(!viewer.isVisible() && shownCluster >= 0);
    QCOMPARE(shownCluster, first);
    QCOMPARE(shownBytes, kMarker);

    // The next wipe: no offer while it runs, then its own report.
    rig.flow->job().setFileOps(nullptr);
    bool sawRunning = false, offeredWhileRunning = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, &rig.window, [&] {
        if (!rig.flow->job().isActive())
            return;
        sawRunning = true;
        offeredWhileRunning = offeredWhileRunning || rig.window.bOpenReport->isVisible();
    });
    watch.start(20);
    startWipe(rig);
    watch.stop();
    QCOMPARE(rig.flow->job().outcome(), WipeJob::Outcome::Completed);
    QVERIFY(sawRunning && !offeredWhileRunning);
    QVERIFY(rig.window.bOpenReport->isVisible());
    QCOMPARE(rig.window.reportToOpen(), rig.flow->job().reportPdfPath());
    QVERIFY(rig.window.reportToOpen() != pdf);
    QVERIFY(rig.window.close());
}

QTEST_MAIN(TestWipeResults)
#include "test_wipe_results.moc"
