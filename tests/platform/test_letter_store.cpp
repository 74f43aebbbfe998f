/*
 * Exercises drive-letter assignment against a store that binds letters to volume identities. Tests
 * build a store from short "letter=identity" text, call assignLetters with the present identities,
 * a current time and the letters to hold back, then check both the returned letters and what the
 * store now records. Other tests cover eviction when every letter is bound, loading missing or
 * damaged JSON files through withLetterStore, the saved file's permissions, and moving a letter to
 * a new identity.
 */
#include "platform/letter_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace oblivo;

namespace {

// "E=fs:a F=fs:b" -> a store; times count up from 1 in the order given.
LetterStore storeOf(const QString &text)
{
    // pair[0] is the letter and mid(2) skips it and the '='; for example "E=fs:a F=fs:b" binds E
    // at time 1 and F at time 2.
    LetterStore store;
    qint64 t = 1;
    for (const QString &pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        store.bind(pair[0], pair.mid(2), t++);
    return store;
}

// Shows a null QChar, meaning no letter was given, as '-', so a failing row reads like "D-"
// instead of hiding the gap.
QString lettersText(const QList<QChar> &letters)
{
    QString text;
    for (QChar c : letters)
        text += c.isNull() ? QLatin1Char('-') : c;
    return text;
}

} // namespace

class TestLetterStore : public QObject {
    Q_OBJECT
private slots:
    // Expected strings give one letter per present identity, in order. In the absent-volume row
    // fs:gone still holds D although it is not present, and fs:b keeps E, so fs:new gets F. In the
    // C row a bound but excluded letter is not reused: fs:odd gets D.
    void assign_data()
    {
        QTest::addColumn<QString>("stored");     // bindings before
        QTest::addColumn<QStringList>("present"); // identities, in device order
        QTest::addColumn<QString>("expected");   // their letters
        QTest::newRow("fresh store: device order from D") << "" << QStringList{"fs:a", "fs:b", "fs:c"} << "DEF";
        QTest::newRow("bound letters stay when a lower device comes")
            << "E=fs:b F=fs:c" << QStringList{"fs:new", "fs:b", "fs:c"} << "DEF";
        QTest::newRow("an absent volume keeps its letter reserved")
            << "D=fs:gone E=fs:b" << QStringList{"fs:new", "fs:b"} << "FE";
        QTest::newRow("C is never handed out") << "C=fs:odd" << QStringList{"fs:odd"} << "D";
        QTest::newRow("remount: same identity, same letter")
            << "G=fs:x" << QStringList{"fs:a", "fs:x"} << "DG";
    }
    void assign()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        LetterStore store = storeOf(stored);
        // Time 100 is later than every stored time, and C is the only excluded letter.
        const QList<QChar> letters = assignLetters(present, store, 100, {QLatin1Char('C')});
        QCOMPARE(lettersText(letters), expected);
        // The store must record every returned letter, so assignment both answers and remembers.
        for (qsizetype i = 0; i < present.size(); ++i)
            QCOMPARE(store.letterOf(present[i]), letters[i]);
    }

    void fullStoreGivesWayOldestAbsentFirst()
    {
        LetterStore store;
        // D through Z is 23 letters, each bound to an identity that is absent below; K's time 1 is
        // older than every other time of 50.
        for (char c = 'D'; c <= 'Z'; ++c)
            store.bind(QLatin1Char(c), QStringLiteral("fs:%1").arg(QLatin1Char(c)), c == 'K' ? 1 : 50);
        // Everyone is absent; K was seen longest ago.
        QList<QChar> letters = assignLetters({QStringLiteral("fs:new")}, store, 100, {QLatin1Char('C')});
        QCOMPARE(letters, QList<QChar>{QLatin1Char('K')});
        // The evicted identity loses its binding entirely instead of sharing K.
        QVERIFY(store.letterOf(QStringLiteral("fs:K")).isNull());
        // 23 present volumes hold every letter: a 24th gets none, and nobody loses theirs.
        QStringList present;
        for (char c = 'D'; c <= 'Z'; ++c)
            present << store.identityOf(QLatin1Char(c));
        present << QStringLiteral("fs:extra");
        // All 23 bound identities are now present, fs:new among them on K, so nothing may be
        // evicted and the extra one is left without a letter.
        letters = assignLetters(present, store, 200, {QLatin1Char('C')});
        QVERIFY(letters.last().isNull());
        // Index 7 is 'D' + 7 = 'K', still with its holder after the second round.
        QCOMPARE(letters.value(7), QLatin1Char('K'));
    }

    void fileRoundTripAndDamage_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("not json") << QByteArray("E=fs:abc\n") << true;
        QTest::newRow("truncated") << QByteArray("{\"version\":1,\"letters\":[{\"letter\":\"E\",") << true;
        QTest::newRow("two volumes on one letter")
            << QByteArray("{\"version\":1,\"letters\":[{\"letter\":\"E\",\"identity\":\"fs:a\"},"
                          "{\"letter\":\"E\",\"identity\":\"fs:b\"}]}")
            << true;
        QTest::newRow("not a letter") << QByteArray("{\"version\":1,\"letters\":[{\"letter\":\"1\",\"identity\":\"a\"}]}")
                                      << true;
        QTest::newRow("other version") << QByteArray("{\"version\":7,\"letters\":[]}") << true;
    }
    void fileRoundTripAndDamage()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, damaged);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("letters/drive-letters.json"));
        // The missing case writes nothing and leaves the letters directory uncreated; the test
        // still reads a saved file back below, so saving has to create it.
        if (!content.isEmpty()) {
            QDir().mkpath(dir.filePath(QStringLiteral("letters")));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QList<QChar> letters;
        // Every case, missing or damaged, must hand the callback an empty store; a damaged file is
        // expected to be set aside under the path with ".damaged" appended, a missing one is not.
        withLetterStore(path, [&](LetterStore &store) {
            QVERIFY(store.bindings().isEmpty());
            letters = assignLetters({QStringLiteral("fs:x"), QStringLiteral("fs:y")}, store, 5, {});
        });
        QCOMPARE(lettersText(letters), QStringLiteral("DE"));
        QCOMPARE(QFile::exists(path + QStringLiteral(".damaged")), damaged);
        // What was saved reads back whole, and it is not writable by others.
        const LetterStore again = LetterStore::load(path);
        QCOMPARE(again.letterOf(QStringLiteral("fs:y")), QLatin1Char('E'));
        QCOMPARE(QFile::permissions(path) & (QFileDevice::WriteGroup | QFileDevice::WriteOther), QFileDevice::Permissions());
    }

    void rebindKeepsTheLetter()
    {
        LetterStore store = storeOf(QStringLiteral("E=fs:old F=fs:other"));
        // Rebinding moves E from fs:old to fs:new at time 9 and leaves F with fs:other.
        store.rebind(QStringLiteral("fs:old"), QStringLiteral("fs:new"), 9);
        QCOMPARE(store.letterOf(QStringLiteral("fs:new")), QLatin1Char('E'));
        QVERIFY(store.letterOf(QStringLiteral("fs:old")).isNull());
        QCOMPARE(store.letterOf(QStringLiteral("fs:other")), QLatin1Char('F'));
    }
};

QTEST_GUILESS_MAIN(TestLetterStore)
#include "test_letter_store.moc"
