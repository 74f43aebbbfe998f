/*
 * Checks each numbered erase method against a table of expected passes: its caption, its pass
 * count and the bytes of every pass buffer that BuildPasses fills from a seeded RandomSource.
 * checkPass decodes one expected pass token and walks the buffer byte by byte. Further cases fix
 * how random draws, complements and triplets come out, rebuild the last pass's byte from a seed
 * alone with LastPassByte, and check the names PassPatterns gives each pass.
 */
#include "engine/erase_methods.h"

#include <QTest>
#include <set>

using namespace oblivo;

namespace {

// One pass as the test expects it: "00".."FF" a constant, "R" a random value,
// "C" the complement of the previous random value, "T<a><b><c>" a triplet.
void checkPass(const uint8_t *buf, const QString &expected, uint8_t &lastRandom, int pass)
{
    // Each failure message names the pass counting from 1, so "pass 3" is index 2.
    const QByteArray where = QByteArray("pass ") + QByteArray::number(pass + 1);
    if (expected == QLatin1String("R") || expected == QLatin1String("C")) {
        // A random or complement pass repeats a single byte over the whole buffer, so every byte
        // is compared with byte 0.
        for (int k = 1; k < kPassBufferSize; ++k)
            QVERIFY2(buf[k] == buf[0], where.constData());
        if (expected == QLatin1String("R")) {
            // A random draw lies in 0..254, so 0xFF can never be a random pass.
            QVERIFY2(buf[0] != 0xFF, where.constData());
            // Kept so that a following "C" pass can be checked against it; it carries across calls
            // through the reference.
            lastRandom = buf[0];
        } else {
            // The complement is 255 minus the last draw, for example 0x3C gives 0xC3.
            QVERIFY2(buf[0] == 255 - lastRandom, where.constData());
        }
        return;
    }
    if (expected.startsWith(QLatin1Char('T'))) {
        // "T924924" gives the three bytes 0x92, 0x49, 0x24, and byte k of the buffer must be t[k %
        // 3].
        const uint8_t t[3] = {uint8_t(expected.mid(1, 2).toUInt(nullptr, 16)),
                              uint8_t(expected.mid(3, 2).toUInt(nullptr, 16)),
                              uint8_t(expected.mid(5, 2).toUInt(nullptr, 16))};
        for (int k = 0; k < kPassBufferSize; ++k)
            QVERIFY2(buf[k] == t[k % 3], where.constData());
        return;
    }
    // Any other token is a two-digit hex constant such as "55" or "FF".
    const uint8_t v = uint8_t(expected.toUInt(nullptr, 16));
    for (int k = 0; k < kPassBufferSize; ++k)
        QVERIFY2(buf[k] == v, where.constData());
}

} // namespace

class TestEraseMethods : public QObject {
    Q_OBJECT
private slots:
    void methods_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("passes");
        const QString T1 = QStringLiteral("T924924"), T2 = QStringLiteral("T492492"), T3 = QStringLiteral("T249249");
        const QString T4 = QStringLiteral("T6DB655"), T5 = QStringLiteral("TB6556D"), T6 = QStringLiteral("T556DB6");
        QTest::newRow("0") << 0 << "One Pass Zeros (quick)" << QStringList{"00"};
        QTest::newRow("1") << 1 << "One Pass Random (quick)" << QStringList{"R"};
        QTest::newRow("2") << 2 << "Russian GOST P50739-95 (2 passes - quick)" << QStringList{"00", "R"};
        QTest::newRow("3") << 3 << "British HMG IS5 (3 passes - slow)" << QStringList{"00", "FF", "R"};
        QTest::newRow("4") << 4 << "US Department of Defense DoD 5220.22-M(E) (3 passes - slow)"
                           << QStringList{"R", "C", "R"};
        QTest::newRow("5") << 5 << "US Department of Defense DoD 5220.22-M(ECE) (8 passes - very slow)"
                           << QStringList{"00", "FF", "55", "AA", "00", "FF", "55", "AA"};
        // The Gutmann list is 9 leading passes, 16 constants and 10 trailing passes, 35 in all.
        QStringList guttmann{T1, "R", "R", "R", "55", "AA", T1, T2, T3};
        for (int i = 0; i < 16; ++i)
            guttmann << QStringLiteral("%1").arg(i * 0x11, 2, 16, QLatin1Char('0')).toUpper();
        guttmann << T1 << T2 << T3 << T4 << T5 << T6 << "R" << "R" << "R" << "R";
        QTest::newRow("6") << 6 << "Peter Gutmann (35 passes - extremely slow)" << guttmann;
    }

    void methods()
    {
        QFETCH(int, method);
        QFETCH(QString, caption);
        QFETCH(QStringList, passes);
        QCOMPARE(MethodCaption(method), caption);
        QCOMPARE(PassCount(method), int(passes.size()));
        RandomSource random;
        random.seed(12345);
        const auto list = BuildPasses(method, random);
        QVERIFY(list.has_value());
        QCOMPARE(list->count(), int(passes.size()));
        // last() is the index of the final pass, one less than the count.
        QCOMPARE(list->last(), int(passes.size()) - 1);
        uint8_t lastRandom = 0;
        for (int i = 0; i < list->count(); ++i) {
            checkPass(list->pass(i), passes[i], lastRandom, i);
            // A QVERIFY2 failing inside checkPass leaves only that helper, so the loop stops here
            // to report just the first bad pass.
            if (QTest::currentTestFailed())
                return;
        }
    }

    void unknownMethodBuildsNothing()
    {
        RandomSource random;
        QVERIFY(!BuildPasses(7, random).has_value());
        QVERIFY(!BuildPasses(-1, random).has_value());
        QVERIFY(MethodCaption(7).isEmpty());
    }

    void randomDrawsFollowTheGenerator()
    {
        // This seed makes the first draw 0x3C; the third pass draws again (0x06).
        RandomSource random;
        random.seed(910662668u);
        const auto list = BuildPasses(4, random);
        QCOMPARE(list->pass(0)[0], uint8_t(0x3C));
        // The complement pass uses no new draw: 255 − 0x3C = 0xC3.
        QCOMPARE(list->pass(1)[0], uint8_t(0xC3));
        QCOMPARE(list->pass(2)[0], uint8_t(0x06));
    }

    void randomNeverGivesFF()
    {
        // Every value 0..254 is reachable and 255 never is.
        RandomSource random;
        random.seed(1);
        std::set<uint32_t> seen;
        for (int i = 0; i < 200000; ++i)
            seen.insert(random.draw(255));
        QCOMPARE(int(seen.size()), 255);
        QCOMPARE(*seen.rbegin(), 254u);
        QVERIFY(seen.count(0));
    }

    void tripletEnds()
    {
        // The last byte written to disk is the triplet's first byte; the buffer's last its second.
        RandomSource random;
        const auto list = BuildPasses(6, random);
        // Since byte k is t[k % 3], these two checks mean kChunkSize − 1 is a multiple of 3 and
        // kPassBufferSize − 1 leaves remainder 1.
        QCOMPARE(list->pass(0)[kChunkSize - 1], uint8_t(0x92));
        QCOMPARE(list->pass(0)[kPassBufferSize - 1], uint8_t(0x49));
    }

    void differentSeedsDrawDifferentValues()
    {
        RandomSource a, b;
        a.seed(1);
        b.seed(2);
        // Method 1 is a single random pass, so its first byte is the first draw of each seed.
        QVERIFY(BuildPasses(1, a)->pass(0)[0] != BuildPasses(1, b)->pass(0)[0]);
    }
    void lastPassRebuiltFromTheSeed_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("expected");
        // 910662668 draws 0x3C first and 0x06 second.
        QTest::newRow("zeros") << 0 << 0x00;
        // Methods 1, 2 and 3 each end with their only random pass, which is the first draw. DoD E
        // ends with its second random pass, so it gets 0x06.
        QTest::newRow("one random") << 1 << 0x3C;
        QTest::newRow("GOST") << 2 << 0x3C;
        QTest::newRow("HMG IS5") << 3 << 0x3C;
        QTest::newRow("DoD E") << 4 << 0x06;
        QTest::newRow("DoD ECE") << 5 << 0xAA;
        // An unknown method gives no byte, which is read below as −1.
        QTest::newRow("unknown") << 7 << -1;
    }

    void lastPassRebuiltFromTheSeed()
    {
        QFETCH(int, method);
        QFETCH(int, expected);
        const auto byte = LastPassByte(method, 910662668u);
        QCOMPARE(byte ? int(*byte) : -1, expected);
    }

    void guttmannLastPassMatchesTheBuffers()
    {
        RandomSource random;
        // The seed taken from the system is returned and also left as the generator's state, so
        // the same passes can be rebuilt later.
        const uint32_t seed = random.seedFromSystem();
        QCOMPARE(random.state(), seed);
        const auto list = BuildPasses(6, random);
        const auto byte = LastPassByte(6, seed);
        QVERIFY(byte.has_value());
        QCOMPARE(list->pass(list->last())[0], *byte);
        // The last Gutmann pass is random and uniform, so its first byte and the last byte of a
        // chunk both equal the rebuilt byte.
        QCOMPARE(list->pass(list->last())[kChunkSize - 1], *byte);
    }

    void passPatternsName()
    {
        QCOMPARE(PassPatterns(4, 910662668u),
                 QStringList({QStringLiteral("random 0x3C"), QStringLiteral("complement 0xC3"), QStringLiteral("random 0x06")}));
        const QStringList guttmann = PassPatterns(6, 1);
        QCOMPARE(guttmann.size(), 35);
        // Index 0 is T1 and index 28 is T4, the first of the six trailing triplets after T1, T2
        // and T3 at 25 to 27.
        QCOMPARE(guttmann[0], QStringLiteral("0x92 0x49 0x24"));
        QCOMPARE(guttmann[28], QStringLiteral("0x6D 0xB6 0x55"));
        QCOMPARE(guttmann[24], QStringLiteral("0xFF"));
        QVERIFY(PassPatterns(7, 1).isEmpty());
    }

    void systemSeedsDiffer()
    {
        RandomSource a, b;
        // Two system seeds taken one after the other must not repeat.
        QVERIFY(a.seedFromSystem() != b.seedFromSystem());
    }
};

QTEST_GUILESS_MAIN(TestEraseMethods)
#include "test_erase_methods.moc"
