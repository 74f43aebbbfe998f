/*
 * Checks HexLayout's arithmetic for bytes shown 16 per row: an offset's row and column and the way
 * back, the row count, the bytes in a row, clamping, the width of the offset column, whole dump
 * lines, and the two ways a byte becomes a character. A layout is built from the data size alone;
 * dumpLine also takes the data and a row index.
 */
#include "rawdisk/hex_layout.h"

#include <QTest>

using namespace oblivo;

class TestHexLayout : public QObject {
    Q_OBJECT
private slots:
    void geometry_data();
    void geometry();
    void offsets_data();
    void offsets();
    void dumpLine();
    void charactersAsIs_data();
    void charactersAsIs();
};

void TestHexLayout::geometry_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<int>("lastRowBytes");
    QTest::newRow("first byte") << qint64(4096) << qint64(0) << qint64(0) << 0 << qint64(256) << 16;
    QTest::newRow("end of first row") << qint64(4096) << qint64(15) << qint64(0) << 15 << qint64(256) << 16;
    QTest::newRow("start of second row") << qint64(4096) << qint64(16) << qint64(1) << 0 << qint64(256) << 16;
    QTest::newRow("last byte of a cluster") << qint64(4096) << qint64(4095) << qint64(255) << 15 << qint64(256) << 16;
    // 100 bytes need 7 rows, the last holding 100 − 96 = 4 bytes; offset 99 sits in row 6, column
    // 3.
    QTest::newRow("partial last row") << qint64(100) << qint64(99) << qint64(6) << 3 << qint64(7) << 4;
    // 0x1FE is 510 = 31 × 16 + 14.
    QTest::newRow("one sector") << qint64(512) << qint64(0x1FE) << qint64(31) << 14 << qint64(32) << 16;
}

void TestHexLayout::geometry()
{
    QFETCH(qint64, size);
    QFETCH(qint64, offset);
    QFETCH(qint64, row);
    QFETCH(int, column);
    QFETCH(qint64, rows);
    QFETCH(int, lastRowBytes);
    const HexLayout layout(size);
    QCOMPARE(layout.rowOf(offset), row);
    QCOMPARE(layout.columnOf(offset), column);
    QCOMPARE(layout.offsetAt(row, column), offset);
    QCOMPARE(layout.rowCount(), rows);
    QCOMPARE(layout.bytesInRow(rows - 1), lastRowBytes);
    // A row past the end holds 0 bytes rather than a negative count.
    QCOMPARE(layout.bytesInRow(rows), 0);
    // Positions beyond the data land on its last byte, before it on the first.
    QCOMPARE(layout.clampedOffsetAt(rows + 5, 15), size - 1);
    QCOMPARE(layout.clampedOffsetAt(-3, -1), qint64(0));
}

void TestHexLayout::offsets_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QString>("text");
    // Offsets are padded to the digit count of the last row's offset. 512 bytes end at row 0x1F0
    // (three digits), and 4096 end at 0xFF0, so 0x10 prints as 0x010. 65536 end at 0xFFF0 (four
    // digits) and 65537 at 0x10000 (five).
    QTest::newRow("512 bytes") << qint64(512) << qint64(0x1F0) << "0x1F0";
    QTest::newRow("padded to the last offset's width") << qint64(4096) << qint64(0x10) << "0x010";
    QTest::newRow("64 KiB cluster") << qint64(65536) << qint64(0xA0) << "0x00A0";
    QTest::newRow("65537 bytes") << qint64(65537) << qint64(0x10000) << "0x10000";
    // 16 bytes and no bytes both print offsets with a single digit.
    QTest::newRow("16 bytes") << qint64(16) << qint64(0) << "0x0";
    QTest::newRow("empty") << qint64(0) << qint64(0) << "0x0";
}

void TestHexLayout::offsets()
{
    QFETCH(qint64, size);
    QFETCH(qint64, offset);
    QFETCH(QString, text);
    QCOMPARE(HexLayout(size).offsetText(offset), text);
}

void TestHexLayout::dumpLine()
{
    QByteArray data("\xEB\x58\x90mkfs.fat\x00\x02\x08\x20\x00" "AB", 18);
    // 18 bytes end with a row at 0x10, so offsets take two digits.
    const HexLayout layout(data.size());
    QCOMPARE(layout.dumpLine(data, 0),
             QStringLiteral("0x00  EB 58 90 6D 6B 66 73 2E 66 61 74 00 02 08 20 00  .X.mkfs.fat... ."));
    // A short row pads each missing byte with three blanks, so its character column lines up with
    // a full row's.
    QCOMPARE(layout.dumpLine(data, 1),
             QStringLiteral("0x10  41 42") + QString(14 * 3 + 1, QLatin1Char(' ')) + QStringLiteral(" AB"));
}

void TestHexLayout::charactersAsIs_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<QChar>("grid");   // the viewer's character column
    QTest::addColumn<QChar>("dump");   // the command line's text dump
    QTest::newRow("NUL") << 0x00 << QChar('.') << QChar('.');
    QTest::newRow("A") << 0x41 << QChar('A') << QChar('A');
    QTest::newRow("DEL") << 0x7F << QChar('.') << QChar('.');
    // Control bytes, 0x7F and the C1 range become dots in both columns.
    QTest::newRow("C1 control") << 0x85 << QChar('.') << QChar('.');
    // From 0xA0 up, the viewer's column shows the Latin-1 character, while the text dump keeps to
    // ASCII and shows a dot.
    QTest::newRow("no-break space") << 0xA0 << QChar(0xA0) << QChar('.');
    QTest::newRow("e acute") << 0xE9 << QChar(0xE9) << QChar('.');
    QTest::newRow("y diaeresis") << 0xFF << QChar(0xFF) << QChar('.');
}

void TestHexLayout::charactersAsIs()
{
    QFETCH(int, byte);
    QTEST(HexLayout::asIs(quint8(byte)), "grid");
    QTEST(HexLayout::printable(quint8(byte)), "dump");
}

QTEST_GUILESS_MAIN(TestHexLayout)
#include "test_hex_layout.moc"
