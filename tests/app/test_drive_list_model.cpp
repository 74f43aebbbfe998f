// The drive list's rules without widgets: what is listed, and how the current drive
// survives a new drive table.
#include "app/drive_list_model.h"
#include "drive_fixture.h"

#include <QTest>

using namespace oblivo;
using namespace oblivo::test;

namespace {
// In these tables the root gets C, the first stick D and the next stick E, as the letters in the
// tests below show.
const FakeDrive kRoot{QStringLiteral("sda1"), QStringLiteral("/"), QStringLiteral("ext4"), false};
const FakeDrive kStickA{QStringLiteral("sdb1"), QStringLiteral("/media/a"), QStringLiteral("vfat"), true};
const FakeDrive kStickB{QStringLiteral("sdc1"), QStringLiteral("/media/b"), QStringLiteral("vfat"), true};
const FakeDrive kCd{QStringLiteral("sr0"), QStringLiteral("/media/cdrom"), QStringLiteral("iso9660"), false};
} // namespace

// Registered so that QList<FakeDrive> can be a data column.
Q_DECLARE_METATYPE(oblivo::test::FakeDrive)

class TestDriveListModel : public QObject {
    Q_OBJECT
private slots:
    // List names use a single space between the name and the letter, unlike the two-space caption.
    // After the first table nothing is current, and selecting an unlisted drive fails and leaves
    // nothing current.
    void listsLocalDrivesWithNothingSelected()
    {
        DriveFixture fixture;
        DriveListModel model;
        // The first table reports Unchanged because no selection existed that could be lost or
        // moved.
        QCOMPARE(model.setTable(fixture.table({kRoot, kStickA, kCd})), DriveListModel::Change::Unchanged);
        QStringList names;
        for (const DriveListEntry &e : model.entries())
            names << e.name;
        QCOMPARE(names, QStringList({QStringLiteral("Local Disk (C:)"), QStringLiteral("Removable Disk (D:)")}));
        QVERIFY(model.current().isNull());
        QVERIFY(!model.currentVolume());
        // A drive the list does not show cannot become current.
        const QChar cd = letterOf(model.table(), QStringLiteral("sr0"));
        // The CD drive does have a letter in the table, so the refusal below comes from the list
        // rules, not from a missing letter.
        QVERIFY(!cd.isNull());
        QVERIFY(!model.select(cd));
        QVERIFY(model.current().isNull());
        QVERIFY(model.select('D'));
        // currentVolume maps the selected letter back to the device path under /dev.
        QCOMPARE(model.currentVolume()->device, QStringLiteral("/dev/sdb1"));
    }

    // The selected device before and after the table changes, by name under /dev.
    void currentDriveFollowsItsDevice_data()
    {
        QTest::addColumn<QList<FakeDrive>>("before");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QList<FakeDrive>>("after");
        // The enum is stored as int so that QTEST can compare it with the cast result below.
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("currentAfter"); // letter, empty for none
        // These rows trace how setTable reports the fate of the selection. sdc1 on E stays on E
        // when the table is equal (Unchanged). Once sdb1 leaves, sdc1 moves to D and the model
        // follows it (LetterMoved). When sdb1 on D leaves and sdc1 takes D, the letter now names
        // another device, so the selection is dropped (Lost). It is dropped the same way when the
        // device is gone, without falling back to C.
        QTest::newRow("nothing changed") << QList<FakeDrive>{kRoot, kStickA, kStickB} << "sdc1"
                                         << QList<FakeDrive>{kRoot, kStickA, kStickB}
                                         << int(DriveListModel::Change::Unchanged) << "E";
        QTest::newRow("letter moves with the device") << QList<FakeDrive>{kRoot, kStickA, kStickB} << "sdc1"
                                                      << QList<FakeDrive>{kRoot, kStickB}
                                                      << int(DriveListModel::Change::LetterMoved) << "D";
        QTest::newRow("another drive takes the letter") << QList<FakeDrive>{kRoot, kStickA} << "sdb1"
                                                        << QList<FakeDrive>{kRoot, kStickB}
                                                        << int(DriveListModel::Change::Lost) << "";
        QTest::newRow("gone: not the system disk") << QList<FakeDrive>{kRoot, kStickA} << "sdb1"
                                                   << QList<FakeDrive>{kRoot}
                                                   << int(DriveListModel::Change::Lost) << "";
        QTest::newRow("nothing selected stays so") << QList<FakeDrive>{kRoot, kStickA} << ""
                                                   << QList<FakeDrive>{kRoot}
                                                   << int(DriveListModel::Change::Unchanged) << "";
    }
    void currentDriveFollowsItsDevice()
    {
        QFETCH(QList<FakeDrive>, before);
        QFETCH(QString, selected);
        QFETCH(QList<FakeDrive>, after);
        QFETCH(QString, currentAfter);
        DriveFixture fixture;
        DriveListModel model;
        model.setTable(fixture.table(before));
        if (!selected.isEmpty())
            QVERIFY(model.select(letterOf(model.table(), selected)));
        // QTEST compares against the row's "change" column, which is not fetched otherwise.
        QTEST(int(model.setTable(fixture.table(after))), "change");
        // A null current letter is turned into an empty string to match the column.
        QCOMPARE(model.current().isNull() ? QString() : QString(model.current()), currentAfter);
        if (!currentAfter.isEmpty())
            QCOMPARE(model.currentVolume()->device, QStringLiteral("/dev/") + selected);
    }

    // differsFrom looks at devices and mount points, not only at the count. An equal table gives
    // false. A removed drive, a different device, or the same device at another mount point each
    // give true.
    void differsFromAnotherTable()
    {
        DriveFixture fixture;
        DriveListModel model;
        model.setTable(fixture.table({kRoot, kStickA}));
        QVERIFY(!model.differsFrom(fixture.table({kRoot, kStickA})));
        QVERIFY(model.differsFrom(fixture.table({kRoot})));
        QVERIFY(model.differsFrom(fixture.table({kRoot, kStickB})));
        FakeDrive moved = kStickA;
        moved.mountPoint = QStringLiteral("/media/elsewhere");
        QVERIFY(model.differsFrom(fixture.table({kRoot, moved})));
    }
};

QTEST_GUILESS_MAIN(TestDriveListModel)
#include "test_drive_list_model.moc"
