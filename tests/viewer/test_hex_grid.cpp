/*
 * Qt Test cases for HexGrid covering loading, mouse and keyboard caret movement, selection, and
 * copying the selection as hex or as characters. Each case builds its own grid and fills it either
 * with loadFromStream or with setSource and a ByteArraySource. It then checks the results through
 * the grid's caret, selection and layout queries. Only mouseSelection shows the window, because
 * its clicks need real cell geometry. The keys cases work on a grid that is sized but never shown.
 */
#include "viewer/hex_grid.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>

using namespace oblivo;

namespace {

// Byte i holds i & 0xFF, so the content at any offset is predictable: for example, offset 0x1FF
// holds 0xFF.
QByteArray counting(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char(i & 0xFF);
    return data;
}

} // namespace

class TestHexGrid : public QObject {
    Q_OBJECT
private slots:
    void loadAndClear();
    void mouseSelection();
    void keys_data();
    void keys();
    void copy();
};

void TestHexGrid::loadAndClear()
{
    HexGrid grid;
    QByteArray data = counting(4096);
    QBuffer stream(&data);
    QVERIFY(stream.open(QIODevice::ReadOnly));
    stream.seek(100);
    grid.loadFromStream(&stream);
    QCOMPARE(grid.dataSize(), qint64(4096)); // the whole stream, not from its position
    // The grid reads the whole stream but leaves the caller's stream position at 100, where it was
    // before the load.
    QCOMPARE(stream.pos(), qint64(100));
    QCOMPARE(grid.byteAt(0x1FF), quint8(0xFF));
    // Offsets are shown as "0x" followed by uppercase hex digits, with no zero padding.
    QCOMPARE(grid.layout().offsetText(0xFF0), QStringLiteral("0xFF0"));
    grid.clear();
    QCOMPARE(grid.dataSize(), qint64(0));
    // Clearing the data also drops the selection.
    QCOMPARE(grid.selectionLength(), qint64(0));
}

void TestHexGrid::mouseSelection()
{
    HexGrid grid;
    grid.resize(609, 361);
    grid.setSource(std::make_shared<ByteArraySource>(counting(512)));
    grid.show();
    // cellRect positions only match what is on screen once the window is mapped, so the clicks
    // wait for exposure.
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // All mouse events go to the viewport widget, whose coordinates are the ones cellRect returns.
    QWidget *vp = grid.viewport();
    // 16 bytes a row fit the viewer's grid without scrolling sideways.
    QCOMPARE(grid.horizontalScrollBar()->maximum(), 0);
    // A click on the hex cell of byte 0x12 puts the caret there.
    QTest::mouseClick(vp, Qt::LeftButton, {}, grid.cellRect(0x12, HexGrid::Field::Hex).center());
    QCOMPARE(grid.caret(), qint64(0x12));
    QCOMPARE(grid.field(), HexGrid::Field::Hex);
    // Shift+click extends the selection; a click in the characters column too.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, grid.cellRect(0x25, HexGrid::Field::Chars).center());
    QCOMPARE(grid.selectionStart(), qint64(0x12));
    // The selection is inclusive at both ends and starts at the earlier caret: 0x25 - 0x12 + 1 =
    // 20 bytes.
    QCOMPARE(grid.selectionLength(), qint64(0x25 - 0x12 + 1));
    // The field follows the most recent click, even when that click only extends the selection.
    QCOMPARE(grid.field(), HexGrid::Field::Chars);
    // Dragging from 0x40 to 0x43.
    QTest::mousePress(vp, Qt::LeftButton, {}, grid.cellRect(0x40, HexGrid::Field::Hex).center());
    // This move event is built by hand so that it carries LeftButton as held, which makes it a
    // drag with the button down.
    QMouseEvent move(QEvent::MouseMove, grid.cellRect(0x43, HexGrid::Field::Hex).center(), vp->mapToGlobal(grid.cellRect(0x43, HexGrid::Field::Hex).center()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, grid.cellRect(0x43, HexGrid::Field::Hex).center());
    QCOMPARE(grid.selectionStart(), qint64(0x40));
    // A drag from 0x40 to 0x43 covers 0x40 through 0x43 inclusive, which is 4 bytes.
    QCOMPARE(grid.selectionLength(), qint64(4));
    // The offset column and the ruler pick the row's first byte, never beyond the data.
    QCOMPARE(grid.offsetAt(QPoint(2, grid.cellRect(0x50, HexGrid::Field::Hex).center().y()), nullptr), qint64(0x50));
    // A point far below the last row is clamped to the last byte, which is 511 for 512 bytes.
    QCOMPARE(grid.offsetAt(QPoint(grid.width() - 30, grid.height() * 10), nullptr), qint64(511));
}

void TestHexGrid::keys_data()
{
    // Each row gives the starting caret, the key and its modifiers, the expected caret, and the
    // expected selection length. Without Shift the length stays 1, because the caret byte alone
    // counts as selected.
    QTest::addColumn<qint64>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<qint64>("selected");
    QTest::newRow("right") << qint64(5) << int(Qt::Key_Right) << 0 << qint64(6) << qint64(1);
    QTest::newRow("left at 0 stays") << qint64(0) << int(Qt::Key_Left) << 0 << qint64(0) << qint64(1);
    // With 16 bytes per row, Down moves from 5 to 5 + 16 = 21.
    QTest::newRow("down a row") << qint64(5) << int(Qt::Key_Down) << 0 << qint64(21) << qint64(1);
    // 1024 bytes make 64 rows. Offset 1010 lies in the last row (1008 to 1023), so Down has
    // nowhere to go.
    QTest::newRow("down on the last row stays") << qint64(1010) << int(Qt::Key_Down) << 0 << qint64(1010) << qint64(1);
    QTest::newRow("up on the first row stays") << qint64(7) << int(Qt::Key_Up) << 0 << qint64(7) << qint64(1);
    // Offset 0x35 lies in the row 0x30 to 0x3F, so Home goes to 0x30 and End goes to 0x3F.
    QTest::newRow("home: row start") << qint64(0x35) << int(Qt::Key_Home) << 0 << qint64(0x30) << qint64(1);
    QTest::newRow("end: row end") << qint64(0x35) << int(Qt::Key_End) << 0 << qint64(0x3F) << qint64(1);
    QTest::newRow("ctrl+end: last byte") << qint64(0x35) << int(Qt::Key_End) << int(Qt::ControlModifier) << qint64(1023) << qint64(1);
    QTest::newRow("shift+right selects") << qint64(5) << int(Qt::Key_Right) << int(Qt::ShiftModifier) << qint64(6) << qint64(2);
    // Shift+Down selects 5 through 21 inclusive, which is 17 bytes.
    QTest::newRow("shift+down selects a row") << qint64(5) << int(Qt::Key_Down) << int(Qt::ShiftModifier) << qint64(21) << qint64(17);
    // Shift+Ctrl+Home selects from 40 back to 0, which is 41 bytes.
    QTest::newRow("shift+ctrl+home back to 0") << qint64(40) << int(Qt::Key_Home) << int(Qt::ShiftModifier | Qt::ControlModifier) << qint64(0) << qint64(41);
}

void TestHexGrid::keys()
{
    QFETCH(qint64, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(qint64, caret);
    QFETCH(qint64, selected);
    HexGrid grid;
    grid.resize(609, 361);
    grid.setSource(std::make_shared<ByteArraySource>(counting(1024)));
    grid.setCaret(from);
    QTest::keyClick(&grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(grid.caret(), caret);
    QCOMPARE(grid.selectionLength(), selected);
    // The caret's row is on screen.
    const int row = int(grid.layout().rowOf(caret));
    QVERIFY(row >= grid.verticalScrollBar()->value());
    QVERIFY(row < grid.verticalScrollBar()->value() + (grid.viewport()->height() / grid.rowHeight()));
}

void TestHexGrid::copy()
{
    HexGrid grid;
    QByteArray data("\xEB\x58\x90MSDOS5.0", 11);
    grid.setSource(std::make_shared<ByteArraySource>(data));
    // setCaret with true extends the selection from the caret at 1, so bytes 1 through 4 are
    // selected.
    grid.setCaret(1);
    grid.setCaret(4, true);
    // In the hex field, the selection text is uppercase byte pairs separated by single spaces.
    QCOMPARE(grid.selectionText(), QStringLiteral("58 90 4D 53"));
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("58 90 4D 53"));
    // Tab switches to the characters field but keeps the same selection. Bytes that are not
    // printable appear as '.'.
    QTest::keyClick(&grid, Qt::Key_Tab);
    QCOMPARE(grid.field(), HexGrid::Field::Chars);
    QCOMPARE(grid.selectionText(), QStringLiteral("X.MS"));
    // Ctrl+A selects all 11 bytes.
    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
    // 0xEB as is: the Latin-1 letter; 0x90 is a control code.
    QCOMPARE(grid.selectionText(), QString::fromUtf8("\u00EBX.MSDOS5.0"));
}

// QTEST_MAIN creates the application object that the widgets and the clipboard need.
QTEST_MAIN(TestHexGrid)
#include "test_hex_grid.moc"
