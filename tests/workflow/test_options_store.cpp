/*
 * Tests how stored options are read from and written to a settings file in INI format. It covers
 * parsing of tick-box values and item indexes, index clamping, the store's write rules before and
 * after a load, a form version that blocks loading, a write that fails, and how the engine reads
 * the stored method and priority. init points the user registry at a fresh file for each test, and
 * put writes raw values into that same file, so each case starts from known contents.
 */
#include "workflow/options_store.h"
#include "platform/user_registry.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace oblivo;

class TestOptionsStore : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_file;

    // Writes straight to the store's file, bypassing the store; the QSettings object is destroyed
    // at the end of the call, which syncs it to disk, so code that reads the file afterwards sees
    // the value.
    void put(const QString &path, const QVariant &value)
    {
        QSettings s(m_file, QSettings::IniFormat);
        s.setValue(path, value);
    }

private slots:
    void init()
    {
        // init runs before every data row, so each row of a data-driven test also starts from an
        // empty file named after its function; the remove makes sure no value from an earlier run
        // leaks in.
        m_file = m_dir.filePath(QStringLiteral("registry-%1.conf").arg(QTest::currentTestFunction()));
        QFile::remove(m_file);
        setUserRegistryFile(m_file);
    }

    void checkedValue_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected"); // -1 unreadable, 0 not ticked, 1 ticked
        QTest::newRow("TRUE") << QVariant("TRUE") << 1;
        QTest::newRow("true") << QVariant("true") << 1;
        QTest::newRow("yes") << QVariant("yes") << 1;
        QTest::newRow("Y") << QVariant("Y") << 1;
        QTest::newRow("y") << QVariant("y") << 1;
        QTest::newRow("FALSE") << QVariant("FALSE") << 0;
        QTest::newRow("no") << QVariant("no") << 0;
        QTest::newRow("N") << QVariant("N") << 0;
        QTest::newRow("text 1") << QVariant("1") << 1;
        // Any number text other than 0 counts as ticked, negative ones included, while words must
        // match exactly: a trailing blank, an unknown word or a look-alike Cyrillic letter makes
        // the value unreadable.
        QTest::newRow("text -5") << QVariant("-5") << 1;
        QTest::newRow("text 0") << QVariant("0") << 0;
        QTest::newRow("number 7") << QVariant(7) << 1;
        QTest::newRow("trailing blank") << QVariant("TRUE ") << -1;
        QTest::newRow("other word") << QVariant("maybe") << -1;
        QTest::newRow("Cyrillic E is no ASCII E") << QVariant(QStringLiteral("y%1s").arg(QChar(0x0415))) << -1;
        QTest::newRow("empty") << QVariant("") << -1;
        QTest::newRow("missing") << QVariant() << -1;
    }
    void checkedValue()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        const auto v = readCheckedValue(stored);
        QCOMPARE(v.has_value() ? int(*v) : -1, expected);
    }

    void itemIndexValue_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("expected");
        QTest::newRow("dword") << QVariant(4) << true << 4;
        QTest::newRow("decimal text") << QVariant("12") << true << 12;
        QTest::newRow("negative text") << QVariant("-3") << true << -3;
        // A stored DWORD of all ones (4294967295 unsigned) reads as -1, the same 32 bits taken as
        // signed, but the text 4294967296 needs more than 32 bits and is refused rather than
        // wrapped.
        QTest::newRow("dword all ones is -1") << QVariant(uint(0xFFFFFFFFu)) << true << -1;
        QTest::newRow("hex text") << QVariant("0x1F") << false << 0;
        QTest::newRow("word") << QVariant("three") << false << 0;
        QTest::newRow("beyond 32 bits") << QVariant("4294967296") << false << 0;
        QTest::newRow("missing") << QVariant() << false << 0;
    }
    void itemIndexValue()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, readable);
        QFETCH(int, expected);
        const auto v = readItemIndexValue(stored);
        QCOMPARE(v.has_value(), readable);
        if (readable)
            QCOMPARE(*v, expected);
    }

    void clamp_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("expected");
        QTest::newRow("inside") << 2 << 2;
        QTest::newRow("last") << 5 << 5;
        QTest::newRow("above last") << 9 << 5;
        QTest::newRow("none") << -1 << -1;
        QTest::newRow("below none") << -40 << -1;
    }
    void clamp()
    {
        QFETCH(int, index);
        QFETCH(int, expected);
        // With 6 items the valid indexes are 0 to 5: an index of 9 clamps to 5, and anything below
        // -1, such as -40, becomes -1, meaning no item.
        QCOMPARE(clampItemIndex(index, 6), expected);
    }

    void storeWritesFormVersionAlwaysAndValuesOnlyOnceLoaded()
    {
        OptionsStore store;
        // Before any load, commit writes only FormVersion "0" and leaves the option values out, as
        // the check below the commit shows.
        auto first = store.beginStore();
        first.writeChecked(option_names::skipConfirmationCheck, true);
        QVERIFY(first.commit());
        {
            QSettings s(m_file, QSettings::IniFormat);
            QCOMPARE(s.value(QStringLiteral("Software/Oblivo/FormVersion")).toString(), QStringLiteral("0"));
            QVERIFY(!s.contains(QStringLiteral("Software/Oblivo/Options/cConfirmation_Checked")));
        }
        QVERIFY(store.beginLoad());
        QVERIFY(store.loaded() && !store.storedSinceLoad());
        // After a successful beginLoad the same call writes every value, and storedSinceLoad
        // becomes true only once this commit succeeds.
        auto second = store.beginStore();
        second.writeChecked(option_names::skipConfirmationCheck, true);
        second.writeItemIndex(option_names::ThreadPriority, 4);
        second.writeText(option_names::volumeLabelEdit, QString());
        QVERIFY(second.commit());
        QVERIFY(store.storedSinceLoad());
        QSettings s(m_file, QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("Software/Oblivo/Options/cConfirmation_Checked")).toString(), QStringLiteral("TRUE"));
        QCOMPARE(s.value(QStringLiteral("Software/Oblivo/Options/ThreadPriority_ItemIndex")).toString(), QStringLiteral("4"));
        // An empty text still creates its key, so contains is checked instead of comparing the
        // value.
        QVERIFY(s.contains(QStringLiteral("Software/Oblivo/Options/eVolumeLabel_Text")));
    }

    void negativeFormVersionBlocksLoading()
    {
        // The text 4294967295 makes beginLoad refuse, while the number 3 written afterwards lets
        // it load.
        put(QStringLiteral("Software/Oblivo/FormVersion"), QStringLiteral("4294967295"));
        OptionsStore store;
        QVERIFY(!store.beginLoad());
        put(QStringLiteral("Software/Oblivo/FormVersion"), 3);
        QVERIFY(store.beginLoad());
    }

    void unwritableKeyFails()
    {
        // A file where the settings directory should be: nothing can be created below it.
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The registry path runs through the blocker file, so the key directory cannot be created,
        // commit fails, and storedSinceLoad stays false.
        setUserRegistryFile(blocker.fileName() + QStringLiteral("/registry.conf"));
        OptionsStore store;
        store.beginLoad();
        auto writer = store.beginStore();
        writer.writeChecked(option_names::skipFileSystemCheck, true);
        QVERIFY(!writer.commit());
        QCOMPARE(writer.failureText(), QStringLiteral("Unable to create key 'Software\\Oblivo\\Options'"));
        QVERIFY(!store.storedSinceLoad());
    }

    void engineReadsStoredChoices_data()
    {
        QTest::addColumn<QVariant>("method");
        QTest::addColumn<QVariant>("priority");
        QTest::addColumn<int>("expectedMethod");
        QTest::addColumn<int>("expectedPriority");
        // With nothing stored, the method is 0 and the priority 3. Values above range clamp to 6
        // and 5, while negative or unreadable values fall back to 0 and 3 instead of becoming -1.
        QTest::newRow("nothing stored") << QVariant() << QVariant() << 0 << 3;
        QTest::newRow("stored") << QVariant(5) << QVariant(1) << 5 << 1;
        QTest::newRow("above range") << QVariant(40) << QVariant(9) << 6 << 5;
        QTest::newRow("negative") << QVariant(-2) << QVariant(-1) << 0 << 3;
        QTest::newRow("unreadable") << QVariant("fast") << QVariant("high") << 0 << 3;
    }
    void engineReadsStoredChoices()
    {
        QFETCH(QVariant, method);
        QFETCH(QVariant, priority);
        if (method.isValid())
            put(QStringLiteral("Software/Oblivo/Options/cmbAlg_ItemIndex"), method);
        if (priority.isValid())
            put(QStringLiteral("Software/Oblivo/Options/ThreadPriority_ItemIndex"), priority);
        QFETCH(int, expectedMethod);
        QFETCH(int, expectedPriority);
        QCOMPARE(storedEraseMethod(), expectedMethod);
        QCOMPARE(storedThreadPriority(), expectedPriority);
    }
};

QTEST_GUILESS_MAIN(TestOptionsStore)
#include "test_options_store.moc"
