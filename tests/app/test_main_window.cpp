/*
 * Drives the main window through its public widgets and hooks: drive listing and selection, the
 * information panel, the task log, the tray hint, help, About and settings windows, and toolbar
 * states. Most tests hand the window a fixed volume table through the constructor's lambda, plus a
 * decoder that records letters instead of reading disks, so selection steps can be counted. Some
 * tests mount scratch volumes and use the live table instead. A temporary user registry file is
 * set once before any test runs. The About test removes the links it stores before the help menu
 * test expects none.
 */
#include "app/main_window.h"
#include "ui/ask.h"
#include "drive_fixture.h"
#include "rawdisk/drive_decoding.h"
#include "app/about_window.h"
#include "app/open_url.h"
#include "dialogs/settings_dialog.h"
#include "platform/user_registry.h"
#include "support/scratch_volume.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSettings>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <thread>

using namespace oblivo;
using namespace oblivo::test;

namespace {

// The panel's rows as a decoder that reads no disk gives them: the fake drives of these
// tables have no device to read.
MainWindow::DriveDecoder namingDecoder(QList<QChar> *decoded)
{
    // Each call records its letter before returning, so a test sees whether the window decoded a
    // drive and in what order. The single "Drive:" row lets a test read the letter back from the
    // panel's first value label.
    return [decoded](QChar letter) {
        decoded->append(letter);
        DriveDecoding d;
        d.rows = {{QStringLiteral("Drive:"), QString(letter)}};
        return d;
    };
}

int rowOf(MainWindow &w, QChar letter)
{
    // Matching on the "(X:)" suffix finds both labelled and unlabelled rows. A -1 result means the
    // letter is not listed, and clickRow then fails its item check.
    for (int row = 0; row < w.driveListWidget->count(); ++row)
        if (w.driveListWidget->item(row)->text().endsWith(QStringLiteral("(%1:)").arg(letter)))
            return row;
    return -1;
}

QString panelValue(const MainWindow &w, const QString &name)
{
    // Stops at the first empty slot because rows fill from slot 0 upward. The "<missing>" text
    // makes a failed lookup visible in the comparison instead of matching an empty value.
    for (int slot = 0; slot < MainWindow::kInfoSlots && w.infoNameLabel(slot); ++slot)
        if (w.infoNameLabel(slot)->text() == name)
            return w.infoValueLabel(slot)->text();
    return QStringLiteral("<missing>");
}

// A digest of the whole device, to show that it was not written.
QByteArray deviceDigest(const QString &device)
{
    QFile f(device);
    // A device that cannot be opened gives an empty digest.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The QIODevice overload streams the whole device through the hash.
    hash.addData(&f);
    return hash.result();
}

void clickRow(MainWindow &w, int row)
{
    QListWidgetItem *item = w.driveListWidget->item(row);
    QVERIFY(item);
    const QRect rect = w.driveListWidget->visualItemRect(item);
    // The click goes to the viewport at the item's centre, so the list handles it as a user click
    // with its selection signals.
    QTest::mouseClick(w.driveListWidget->viewport(), Qt::LeftButton, {}, rect.center());
}

// Six drives of different kinds. The floppy gets A and the root disk C, as initTestCase checks,
// and the CD drive is the one kind the list leaves out.
const QList<FakeDrive> kMixed = {
    {QStringLiteral("sda1"), QStringLiteral("/"), QStringLiteral("ext4"), false},
    {QStringLiteral("fd0"), QStringLiteral("/media/floppy"), QStringLiteral("vfat"), true},
    {QStringLiteral("sdb1"), QStringLiteral("/media/stick"), QStringLiteral("vfat"), true},
    {QStringLiteral("sdc1"), QStringLiteral("/srv/data"), QStringLiteral("ext4"), false},
    {QStringLiteral("ram0"), QStringLiteral("/mnt/ram"), QStringLiteral("ext2"), false},
    {QStringLiteral("sr0"), QStringLiteral("/media/cdrom"), QStringLiteral("iso9660"), false},
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private:
    // Lives for the whole run because the registry file is inside it.
    QTemporaryDir m_registry;
    DriveFixture m_fixture;
    VolumeTable m_mixed;

private slots:
    void initTestCase()
    {
        // Points the user registry at the temporary directory before any window reads settings, so
        // the user's own settings are neither read nor changed.
        setUserRegistryFile(m_registry.filePath(QStringLiteral("registry.conf")));
        m_mixed = m_fixture.table(kMixed);
        // Later tests click rows by these letters, so the letters are checked once here.
        QCOMPARE(letterOf(m_mixed, QStringLiteral("sda1")), QChar('C'));
        QCOMPARE(letterOf(m_mixed, QStringLiteral("fd0")), QChar('A'));
    }

    void listsOnlyLocalDriveTypes()
    {
        MainWindow w([this] { return m_mixed; });
        QStringList rows;
        for (int row = 0; row < w.driveListWidget->count(); ++row)
            rows << w.driveListWidget->item(row)->text();
        const QChar cd = letterOf(m_mixed, QStringLiteral("sr0"));
        // Five rows for six drives: only the CD drive is dropped, and the floppy on A comes first.
        QCOMPARE(rows.size(), 5);
        QVERIFY(!rows.join(QLatin1Char('|')).contains(QStringLiteral("(%1:)").arg(cd)));
        QCOMPARE(rows.first(), QStringLiteral("Removable Disk (A:)"));
    }

    void firstShowSelectsNoDrive()
    {
        MainWindow w([this] { return m_mixed; });
        QStringList calls;
        QList<QChar> decoded;
        w.setDriveDecoder(namingDecoder(&decoded));
        w.setFirstShowHook([&] { calls << QStringLiteral("first-show"); });
        w.setDriveShownHook([&](QChar letter, std::optional<qint32>) { calls << (letter.isNull() ? QStringLiteral("none") : QString(letter)); });
        // A stop request set before showing must be cleared by the first show.
        w.setStopRequested(true);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Not even the system disk is chosen for the user.
        QCOMPARE(calls, QStringList({QStringLiteral("first-show"), QStringLiteral("none")}));
        QVERIFY(decoded.isEmpty());
        QVERIFY(w.selectedDrive().isNull());
        QVERIFY(!w.selectedVolume());
        QCOMPARE(w.diskCaption(), QString());
        QVERIFY(w.driveListWidget->selectedItems().isEmpty());
        QVERIFY(!w.stopRequested());
        // With nothing selected no drive picture shows, and Wipe stays visible but disabled; only
        // Refresh is usable.
        for (QLabel *img : {w.hardDiskPicture, w.usbPicture, w.zipPicture, w.floppyPicture, w.memoryCardPicture})
            QVERIFY(!img->isVisible());
        QVERIFY(w.wipeButton->isVisible());
        QVERIFY(!w.wipeButton->isEnabled());
        QVERIFY(!w.viewDataButton->isEnabled());
        QVERIFY(w.refreshButton->isEnabled());
        // A click on a drive selects it and enables Wipe Disk.
        clickRow(w, rowOf(w, 'C'));
        QCOMPARE(w.selectedDrive(), QChar('C'));
        QCOMPARE(w.diskCaption(), QStringLiteral("Local Disk  (C:)"));
        // Exactly one decode runs, for the clicked drive.
        QCOMPARE(decoded, QList<QChar>{'C'});
        // Slot 0 holds the namingDecoder's row, so its value is the letter.
        QCOMPARE(w.infoValueLabel(0)->text(), QStringLiteral("C"));
        QVERIFY(w.hardDiskPicture->isVisible());
        QVERIFY(w.wipeButton->isEnabled());
        QVERIFY(w.viewDataButton->isEnabled());
    }

    void selectingADrive_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("pictures");
        QTest::addColumn<int>("captionLeft");
        QTest::newRow("floppy A") << "fd0" << "Removable Disk" << QStringList{"floppyPicture"} << 176;
        // A stick shows two pictures at once and moves the caption to 300; every other row keeps
        // 176.
        QTest::newRow("usb stick") << "sdb1" << "Removable Disk" << QStringList{"usbPicture", "memoryCardPicture"} << 300;
        QTest::newRow("fixed data disk") << "sdc1" << "Local Disk" << QStringList{"hardDiskPicture"} << 176;
        QTest::newRow("ram disk") << "ram0" << "Local Disk" << QStringList{"usbPicture"} << 176;
    }
    void selectingADrive()
    {
        QFETCH(QString, device);
        QFETCH(QStringList, pictures);
        MainWindow w([this] { return m_mixed; });
        QList<QChar> selected;
        w.setDriveDecoder(namingDecoder(&selected));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QChar letter = letterOf(m_mixed, device);
        clickRow(w, rowOf(w, letter));

        QCOMPARE(w.selectedDrive(), letter);
        QFETCH(QString, name);
        QFETCH(int, captionLeft);
        QCOMPARE(w.diskCaption(), name + QStringLiteral("  (") + letter + QStringLiteral(":)"));
        QCOMPARE(w.diskNameLabel->x(), captionLeft);
        QCOMPARE(w.diskNameLabel->y(), 112);
        const QList<QLabel *> all{w.hardDiskPicture, w.usbPicture, w.zipPicture, w.floppyPicture, w.memoryCardPicture};
        const QStringList names{"hardDiskPicture", "usbPicture", "zipPicture", "floppyPicture", "memoryCardPicture"};
        // Each picture must be visible exactly when the row lists it, so an extra picture fails as
        // surely as a missing one.
        for (int i = 0; i < all.size(); ++i)
            QCOMPARE(all[i]->isVisible(), pictures.contains(names[i]));
        QCOMPARE(selected.last(), letter);
    }

    void refreshKeepsTheCurrentDrive()
    {
        MainWindow w([this] { return m_mixed; });
        QList<QChar> selected;
        w.setDriveDecoder(namingDecoder(&selected));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QChar stick = letterOf(m_mixed, QStringLiteral("sdb1"));
        clickRow(w, rowOf(w, stick));
        // The first panel label is kept so its identity can be compared after the refresh.
        QLabel *row = w.infoNameLabel(0);
        selected.clear();
        w.refreshButton->click();
        QCOMPARE(w.selectedDrive(), stick);
        QCOMPARE(w.driveListWidget->currentRow(), rowOf(w, stick));
        // The same volume: the panel is left as it was, not read again.
        QVERIFY(selected.isEmpty());
        // The same label pointer shows the rows were not rebuilt.
        QCOMPARE(w.infoNameLabel(0), row);
    }

    void rebuildFollowsTheDriveNotTheLetter()
    {
        DriveFixture fixture;
        const QList<FakeDrive> three = {
            {QStringLiteral("sda1"), QStringLiteral("/"), QStringLiteral("ext4"), false},
            {QStringLiteral("sdb1"), QStringLiteral("/media/a"), QStringLiteral("vfat"), true},
            {QStringLiteral("sdc1"), QStringLiteral("/media/b"), QStringLiteral("vfat"), true},
        };
        // The lambda reads this table by reference, so reassigning it changes what the next
        // rebuild sees.
        VolumeTable current = fixture.table(three);
        MainWindow w([&] { return current; });
        QList<QChar> selected;
        w.setDriveDecoder(namingDecoder(&selected));
        QList<QChar> shown;
        w.setDriveShownHook([&](QChar letter, std::optional<qint32>) { shown << letter; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        clickRow(w, rowOf(w, 'E'));
        QCOMPARE(w.selectedVolume()->device, QStringLiteral("/dev/sdc1"));

        // The stick on D goes away: the one on E becomes D and stays the current drive.
        current = fixture.table({three[0], three[2]});
        // The window must find sdc1 at its new letter D, decode it once there and update the
        // caption.
        selected.clear();
        w.rebuildDriveList();
        QCOMPARE(w.selectedVolume()->device, QStringLiteral("/dev/sdc1"));
        QCOMPARE(w.selectedDrive(), QChar('D'));
        QCOMPARE(w.diskCaption(), QStringLiteral("Removable Disk  (D:)"));
        QCOMPARE(selected, QList<QChar>{'D'});

        // A rebuild with nothing changed runs no selection steps.
        selected.clear();
        w.rebuildDriveList();
        QVERIFY(selected.isEmpty());

        // The current drive is gone: nothing is selected, not the system disk.
        current = fixture.table({three[0]});
        shown.clear();
        // The drive-shown hook gets a single null letter, no decode runs, and nothing is selected.
        w.rebuildDriveList();
        QVERIFY(w.selectedDrive().isNull());
        QCOMPARE(w.diskCaption(), QString());
        QVERIFY(selected.isEmpty());
        QCOMPARE(shown, QList<QChar>{QChar()});
        QVERIFY(!w.wipeButton->isEnabled());
        QVERIFY(w.driveListWidget->selectedItems().isEmpty());
    }

    void listWaitsWhileAWipeHoldsTheDrive()
    {
        DriveFixture fixture;
        const QList<FakeDrive> drives = {
            {QStringLiteral("sda1"), QStringLiteral("/"), QStringLiteral("ext4"), false},
            {QStringLiteral("sdb1"), QStringLiteral("/media/a"), QStringLiteral("vfat"), true},
            {QStringLiteral("sdc1"), QStringLiteral("/media/b"), QStringLiteral("vfat"), true},
        };
        VolumeTable current = fixture.table(drives);
        MainWindow w([&] { return current; });
        QList<QChar> decoded;
        w.setDriveDecoder(namingDecoder(&decoded));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        clickRow(w, rowOf(w, 'E'));
        // While refresh is disabled, as during a wipe, volume changes are held back: the list
        // keeps three rows and E stays current.
        w.setRefreshEnabled(false);
        // The formatter unmounts the drive for a while: nothing moves.
        current = fixture.table({drives[0], drives[1]});
        w.volumesChanged();
        QCOMPARE(w.selectedDrive(), QChar('E'));
        QCOMPARE(w.driveListWidget->count(), 3);
        QCOMPARE(w.diskCaption(), QStringLiteral("Removable Disk  (E:)"));
        // Mounted again at the end; the list catches up and the drive stays current.
        current = fixture.table(drives);
        // Re-enabling applies the held change at once. The table is back as it was, so sdc1 keeps
        // E.
        w.setRefreshEnabled(true);
        QCOMPARE(w.selectedDrive(), QChar('E'));
        QCOMPARE(w.selectedVolume()->device, QStringLiteral("/dev/sdc1"));
        // Gone for good after the wipe: the list catches up once the wipe lets go.
        w.setRefreshEnabled(false);
        current = fixture.table({drives[0], drives[1]});
        w.volumesChanged();
        QCOMPARE(w.driveListWidget->count(), 3);
        // This time the held table lacks sdc1, so catching up drops the drive and clears the
        // selection.
        w.setRefreshEnabled(true);
        QCOMPARE(w.driveListWidget->count(), 2);
        QVERIFY(w.selectedDrive().isNull());
        QVERIFY(!w.wipeButton->isEnabled());
    }

    void listFollowsRealVolumesAndCaptionsByLabel()
    {
        test::ScratchOptions options;
        options.fs = test::ScratchFs::Ext4;
        options.label = QStringLiteral("backup");
        OBLIVO_REQUIRE_SCRATCH(options);
        // Built without a table lambda, the window follows the live volume table: the mount
        // appears within the timeout without a refresh.
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QChar letter;
        QString mountPoint;
        {
            test::ScratchVolume volume(options);
            QVERIFY2(volume.ok(), qPrintable(volume.error()));
            const VolumeTable table = VolumeTable::live();
            // The letter is looked up in the live table by mount point, because it depends on what
            // else is mounted.
            const Volume *v = table.byMountPoint(volume.mountPoint());
            QVERIFY(v);
            letter = v->letter;
            mountPoint = volume.mountPoint();
            // The mount shows up in the list by itself.
            QTRY_VERIFY_WITH_TIMEOUT(rowOf(w, letter) >= 0, 5000);
            // The list shows the label as given, with one space before the letter.
            QTRY_COMPARE_WITH_TIMEOUT(w.driveListWidget->item(rowOf(w, letter))->text(), QStringLiteral("backup (%1:)").arg(letter), 5000);
            clickRow(w, rowOf(w, letter));
            QCOMPARE(w.diskCaption(), QStringLiteral("BACKUP  (") + letter + QStringLiteral(":)"));
        }
        // Unmounted: gone from the list, and the caption no longer names it.
        auto listed = [&] {
            // Matched by the tooltip's mount point, since the letter may be given to another
            // volume after unmounting.
            for (int row = 0; row < w.driveListWidget->count(); ++row)
                if (w.driveListWidget->item(row)->toolTip().endsWith(QStringLiteral(" on ") + mountPoint))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!listed(), 5000);
        // The selected volume went away: nothing is selected, and nothing can be wiped.
        QVERIFY(w.selectedDrive().isNull());
        QVERIFY(!w.selectedVolume());
        QCOMPARE(w.diskCaption(), QString());
        QVERIFY(!w.wipeButton->isEnabled());
        QVERIFY(w.driveListWidget->selectedItems().isEmpty());
    }

    // The selected volume is formatted anew behind the window, another one stays as it
    // was: a refresh shows the new label and file system, and reads only.
    void refreshShowsTheVolumeAsItNowIs()
    {
        test::ScratchOptions options;
        options.fs = test::ScratchFs::Ext4;
        options.label = QStringLiteral("before");
        // Quiet: a mounted ext4 initialises itself in the background otherwise.
        const test::ScratchOptions otherOptions = test::quietExt4(QStringLiteral("other"), options.size, true);
        test::ScratchOptions ntfs;
        ntfs.fs = test::ScratchFs::Ntfs;
        OBLIVO_REQUIRE_SCRATCH(options);
        OBLIVO_REQUIRE_SCRATCH(ntfs);
        test::ScratchVolume volume(options), other(otherOptions);
        QVERIFY2(volume.ok(), qPrintable(volume.error()));
        QVERIFY2(other.ok(), qPrintable(other.error()));
        // The other device's digest is taken before the window exists, so the later check shows
        // the window only read it.
        const QByteArray otherBefore = deviceDigest(other.device());

        MainWindow w;
        QList<QChar> shownLetters;
        w.setDriveShownHook([&](QChar letter, std::optional<qint32>) { shownLetters << letter; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto rowOfDevice = [&](const QString &device) {
            for (int row = 0; row < w.driveListWidget->count(); ++row)
                if (w.driveListWidget->item(row)->toolTip().contains(QLatin1Char('\n') + device + QStringLiteral(" on ")))
                    return row;
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(rowOfDevice(volume.device()) >= 0, 5000);
        clickRow(w, rowOfDevice(volume.device()));
        QCOMPARE(w.selectedVolume()->device, volume.device());
        QVERIFY(w.diskCaption().startsWith(QStringLiteral("BEFORE  (")));
        // The list names the disk behind the letter.
        const QString tip = w.driveListWidget->item(rowOfDevice(volume.device()))->toolTip();
        // The tooltip starts with the letter, the label and the file system in capitals, and names
        // the disk behind it.
        QVERIFY2(tip.startsWith(QStringLiteral("%1: before (EXT4, ").arg(w.selectedDrive())) && tip.contains(QLatin1String("loop device (")),
                 qPrintable(tip));
        QCOMPARE(panelValue(w, QStringLiteral("Volume Label:")), QStringLiteral("before"));

        // Formatted as NTFS and mounted again at the same place while the window looks on.
        QVERIFY(volume.unmount());
        QCOMPARE(test::ScratchVolume::run(QStringLiteral("mkntfs"),
                                          {QStringLiteral("-Q"), QStringLiteral("-F"), QStringLiteral("-L"),
                                           QStringLiteral("AFTER"), volume.device()}),
                 0);
        QCOMPARE(test::ScratchVolume::run(QStringLiteral("ntfs-3g"), {volume.device(), volume.mountPoint()}), 0);
        shownLetters.clear();
        w.refreshSelectedDrive();
        // Computed before the unmount, and the unmount runs before any check, so a failing check
        // cannot leave the volume mounted.
        const bool stillSelected = w.selectedVolume() && w.selectedVolume()->device == volume.device();
        test::ScratchVolume::run(QStringLiteral("umount"), {volume.mountPoint()});
        QVERIFY(stillSelected);
        QVERIFY2(w.diskCaption().startsWith(QStringLiteral("AFTER  (")), qPrintable(w.diskCaption()));
        QCOMPARE(panelValue(w, QStringLiteral("Volume Label:")), QStringLiteral("AFTER"));
        QCOMPARE(panelValue(w, QStringLiteral("Filesystem:")), QStringLiteral("NTFS"));
        // Exactly one drive-shown call, for the same letter.
        QCOMPARE(shownLetters, QList<QChar>{w.selectedDrive()});
        QCOMPARE(deviceDigest(other.device()), otherBefore);

        // Unmounted now: a refresh leaves nothing selected.
        w.refreshSelectedDrive();
        QVERIFY(w.selectedDrive().isNull());
        QVERIFY(!w.wipeButton->isEnabled());
        QCOMPARE(w.diskCaption(), QString());
    }

    void infoRowsStackAndHeadingsAreBold()
    {
        MainWindow w([this] { return m_mixed; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // With nothing selected the panel says what to do: one bold row.
        QVERIFY(w.infoNameLabel(0)->font().bold());
        QVERIFY(!w.infoNameLabel(1));
        w.clearInfoRows();
        // An empty value marks a heading, which is shown bold.
        w.addInfoRow(QStringLiteral("Master File Table Info"), QString());
        w.addInfoRow(QStringLiteral("Bytes per sector:"), QStringLiteral("512"));
        w.addInfoRow(QStringLiteral("Label:"), QStringLiteral("first line\nsecond line"));
        w.addInfoRow(QStringLiteral("Serial:"), QStringLiteral("1234-ABCD"));

        QLabel *heading = w.infoNameLabel(0);
        QVERIFY(heading->font().bold());
        QCOMPARE(w.infoValueLabel(0)->text(), QString());
        QVERIFY(!w.infoNameLabel(1)->font().bold());
        // Names sit at x 0 and values at x 210 in blue. The first row is at y 4, and each later
        // label starts 5 pixels below the label above it in its own column: if that label spans y
        // 4 to 20, bottom() is 20 and the next label starts at 26.
        for (int slot = 0; slot < 4; ++slot) {
            QLabel *name = w.infoNameLabel(slot);
            QLabel *value = w.infoValueLabel(slot);
            QCOMPARE(name->x(), 0);
            QCOMPARE(value->x(), 210);
            QCOMPARE(value->palette().color(QPalette::WindowText), QColor(Qt::blue));
            if (slot == 0) {
                QCOMPARE(name->y(), 4);
                QCOMPARE(value->y(), 4);
            } else {
                QCOMPARE(name->y(), w.infoNameLabel(slot - 1)->geometry().bottom() + 1 + 5);
                QCOMPARE(value->y(), w.infoValueLabel(slot - 1)->geometry().bottom() + 1 + 5);
            }
        }
        // The two-line value pushes the next value further down than the next name.
        QVERIFY(w.infoValueLabel(3)->y() > w.infoNameLabel(3)->y());

        // Clearing removes every label, and the next row starts at y 4 again.
        w.clearInfoRows();
        QVERIFY(!w.infoNameLabel(0) && !w.infoValueLabel(3));
        w.addInfoRow(QStringLiteral("Volume"), QStringLiteral("X"));
        QCOMPARE(w.infoNameLabel(0)->y(), 4);
        QVERIFY(!w.infoNameLabel(1));
    }

    void infoPanelHoldsAtMost41Rows()
    {
        MainWindow w([this] { return m_mixed; });
        // Of 45 rows only the first 41 are kept, so slot 40 holds "Row 40".
        for (int i = 0; i < 45; ++i)
            w.addInfoRow(QStringLiteral("Row %1").arg(i), QStringLiteral("v"));
        QCOMPARE(w.infoNameLabel(40)->text(), QStringLiteral("Row 40"));
        int rows = 0;
        // Name labels are the ones at x 0, so counting them counts rows.
        for (QLabel *label : w.infoPanel->widget()->findChildren<QLabel *>())
            rows += label->x() == 0;
        QCOMPARE(rows, 41);
        // The panel scrolls to its last row.
        QVERIFY(w.infoPanel->widget()->height() > w.infoPanel->viewport()->height());
    }

    void taskLineIsAppendedWithIconAndShown()
    {
        MainWindow w([this] { return m_mixed; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Thirty lines overflow the visible area, so the scroll to the newest line is exercised.
        for (int i = 0; i < 30; ++i)
            w.addTaskLine(QStringLiteral("line %1").arg(i), i % 2);
        w.addTaskLine(QStringLiteral("Completed."), 0);
        QTableWidgetItem *last = w.taskLog->item(w.taskLog->rowCount() - 1, 0);
        // The text is stored with a trailing space, and the second argument is kept as the icon
        // index under UserRole + 1.
        QCOMPARE(last->text(), QStringLiteral("Completed. "));
        QCOMPARE(last->data(Qt::UserRole + 1).toInt(), 0);
        QCOMPARE(w.taskLog->item(1, 0)->data(Qt::UserRole + 1).toInt(), 1);
        // The newest line is wholly in view, and the line spans the log's width.
        const QRect viewport = w.taskLog->viewport()->rect();
        QVERIFY(viewport.contains(w.taskLog->visualItemRect(last)));
        // The single column is as wide as the viewport.
        QCOMPARE(w.taskLog->columnWidth(0), viewport.width());
        w.resize(1100, 700);
        w.addTaskLine(QStringLiteral("wider"), 0);
        // The layout settles after the resize through events, hence the retrying compare.
        QTRY_COMPARE(w.taskLog->columnWidth(0), w.taskLog->viewport()->width());
        QVERIFY(w.taskLog->columnWidth(0) > 900);
        last = w.taskLog->item(w.taskLog->rowCount() - 1, 0);
        QVERIFY(w.taskLog->viewport()->rect().contains(w.taskLog->visualItemRect(last)));
    }

    void taskLinesFromAWorkerKeepTheirOrder()
    {
        MainWindow w([this] { return m_mixed; });
        QThread *uiThread = QThread::currentThread();
        std::atomic<bool> done{false};
        std::atomic<int> appendedWhenReturned{-1};
        // addTaskLine is called from a thread other than the UI thread; the window must carry each
        // line over in order.
        std::thread worker([&] {
            for (int i = 0; i < 200; ++i)
                w.addTaskLine(QStringLiteral("worker %1").arg(i), i % 2);
            // Returned only after the last append: the UI saw all 200 lines.
            int rows = -1;
            // The test expects 200 here, so runOnUiThread returns only after its lambda has run,
            // and that happens after every earlier append.
            w.runOnUiThread([&] { rows = w.taskLog->rowCount(); });
            appendedWhenReturned = rows;
            done = true;
        });
        // The retrying wait runs the event loop that the worker's calls need. Joining first would
        // wait on a worker that is itself waiting on the UI thread.
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 20000);
        worker.join();
        QCOMPARE(appendedWhenReturned.load(), 200);
        for (int i = 0; i < 200; ++i)
            QCOMPARE(w.taskLog->item(i, 0)->text(), QStringLiteral("worker %1 ").arg(i));
        // The log widget stays owned by the UI thread.
        QCOMPARE(w.taskLog->thread(), uiThread);
    }

    void trayHintFollowsTheWipe()
    {
        MainWindow w([this] { return m_mixed; });
        QCOMPARE(w.trayHint(), QStringLiteral("Oblivo"));
        w.setProgressMaximum(200);
        w.setProgressPosition(50);
        // Progress alone does not change the hint until a wipe runs.
        QCOMPARE(w.trayHint(), QStringLiteral("Oblivo"));
        w.setWipeRunning(true);
        QCOMPARE(w.trayHint(), QStringLiteral("25% completed."));
        w.setProgressMaximum(8);
        w.setProgressPosition(1);
        // 1 of 8 is 12.5%, which rounds half to even to 12.
        QCOMPARE(w.trayHint(), QStringLiteral("12% completed."));
        // An explicit hint replaces the computed one while the wipe runs, and stopping the wipe
        // restores the program name.
        w.setTrayHint(QStringLiteral("Formatting 40%"));
        QCOMPARE(w.trayHint(), QStringLiteral("Formatting 40%"));
        w.setWipeRunning(false);
        QCOMPARE(w.trayHint(), QStringLiteral("Oblivo"));
    }

    void f1OpensTheHelpPageAnywhere_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("drive list") << "driveListWidget" << int(Qt::NoModifier);
        // "ListView1" is the task log's object name, which findChild uses.
        QTest::newRow("task log") << "ListView1" << int(Qt::NoModifier);
        QTest::newRow("task log with shift") << "ListView1" << int(Qt::ShiftModifier);
        QTest::newRow("toolbar button with ctrl") << "refreshButton" << int(Qt::ControlModifier);
    }
    void f1OpensTheHelpPageAnywhere()
    {
        QFETCH(QString, target);
        QFETCH(int, modifiers);
        MainWindow w([this] { return m_mixed; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QList<QUrl> opened;
        // The replaced opener records URLs instead of opening them. The old one is restored before
        // any check, so a failure does not leave it in place.
        const UrlOpener previous = setUrlOpener([&](const QUrl &url) { opened << url; return true; });
        QWidget *widget = w.findChild<QWidget *>(target);
        QVERIFY(widget);
        QTest::keyClick(widget, Qt::Key_F1, Qt::KeyboardModifiers(modifiers));
        // F2 must open nothing, so only one URL is expected.
        QTest::keyClick(widget, Qt::Key_F2);
        setUrlOpener(previous);
        QCOMPARE(opened.size(), 1);
        // The guide shipped with the program: in a build tree, the one beside it.
        QVERIFY(opened.first().isLocalFile());
        QVERIFY2(opened.first().toLocalFile().endsWith(QStringLiteral("/share/doc/oblivo/guide/index.html")),
                 qPrintable(opened.first().toString()));
        QFile guide(opened.first().toLocalFile());
        QVERIFY(guide.open(QIODevice::ReadOnly));
        const QByteArray html = guide.readAll();
        QVERIFY(html.contains("<title>Oblivo user guide</title>"));
        // Its screenshots are there too.
        QVERIFY(html.contains("src=\"../main-window.png\""));
        // The screenshot is resolved relative to the guide's own directory.
        QVERIFY(QFile::exists(QFileInfo(guide).dir().filePath(QStringLiteral("../main-window.png"))));
    }

    void productLabelTracksTheWidth()
    {
        MainWindow w([this] { return m_mixed; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.infoPanel->geometry(), QRect(56, 168, 457, 170));
        const int infoHeight = w.infoPanel->height();
        const int logHeight = w.taskLog->height();
        w.resize(767, 700);
        // The product label is always the frame width less 520.
        QTRY_COMPARE(w.productLabel->width(), w.frameGeometry().width() - 520);
        // The information panel and the log share the extra height, and the panel takes
        // the extra width.
        QTRY_VERIFY(w.infoPanel->height() > infoHeight + 40);
        QVERIFY(w.taskLog->height() > logHeight + 40);
        // The panel takes exactly the width beyond the 751-pixel minimum: 457 + 16 = 473.
        QCOMPARE(w.infoPanel->width(), 457 + 767 - 751);
        QCOMPARE(w.productLabel->geometry().right(), w.width() - 1);
        w.resize(900, 600);
        QTRY_COMPARE(w.productLabel->width(), w.frameGeometry().width() - 520);
        QCOMPARE(w.productLabel->text(), QStringLiteral("       Oblivo v1.7"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Oblivo  - Portable"));
    }

    void reloadReadsTheStoredSettings()
    {
        MainWindow w([this] { return m_mixed; });
        SettingsDialog settings(&w);
        w.setSettingsDialog(&settings);
        {
            // Scoped so that QSettings writes the value to the file when destroyed, before
            // reloadSettings reads it.
            QSettings s(userRegistryFile(), QSettings::IniFormat);
            s.setValue(QStringLiteral("Software/Oblivo/Options/cConfirmation_Checked"), QStringLiteral("Y"));
        }
        QVERIFY(!settings.skipConfirmationCheck->isChecked());
        // "Y" in the stored option turns the check box on, and the dialog is not shown.
        w.reloadSettings();
        QVERIFY(settings.skipConfirmationCheck->isChecked());
        QVERIFY(!settings.isVisible());
    }

    void helpWithoutABrowserSaysSo()
    {
        MainWindow w([this] { return m_mixed; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList boxes;
        const Ask::Handler previous = Ask::setHandler([&](QWidget *, const AskRequest &r) {
            boxes << r.text;
            return QMessageBox::Ok;
        });
        // The real opener, with nothing on the search path that could start a browser.
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        qputenv("PATH", QFile::encodeName(empty.path()));
        const bool opened = openExternal(QUrl(QStringLiteral("https://oblivo.test/")));
        QTest::keyClick(w.driveListWidget, Qt::Key_F1);
        qputenv("PATH", path);
        Ask::setHandler(previous);
        QVERIFY(!opened);
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().startsWith(QStringLiteral("No web browser could be started to show ")), qPrintable(boxes.first()));
        QVERIFY(boxes.first().contains(QStringLiteral("guide/index.html")));
    }

    void aboutAndLicenceForms()
    {
        {
            // Nothing set: no made-up addresses.
            AboutWindow bare(AboutWindow::Form::About);
            bare.show();
            QVERIFY(!bare.siteLabel->isVisible());
            QVERIFY(!bare.emailLabel->isVisible());
            for (QLabel *label : bare.findChildren<QLabel *>())
                QVERIFY2(!label->text().contains(QStringLiteral("example")), qPrintable(label->text()));
        }
        {
            QSettings s(userRegistryFile(), QSettings::IniFormat);
            s.setValue(QStringLiteral("Software/Oblivo/Links/SiteAddress"), QStringLiteral("https://oblivo.test"));
            s.setValue(QStringLiteral("Software/Oblivo/Links/ContactEmail"), QStringLiteral("help@oblivo.test"));
        }
        AboutWindow about(AboutWindow::Form::About);
        about.show();
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        // Minimum equals maximum, so the About form cannot be resized.
        QCOMPARE(about.size(), QSize(393, 269));
        QCOMPARE(about.minimumSize(), about.maximumSize());
        QVERIFY(!about.licenceEdit->isVisible());
        QVERIFY(about.siteLabel->isVisible());
        QCOMPARE(about.emailLabel->text(), QStringLiteral("help@oblivo.test"));

        QList<QUrl> opened;
        const UrlOpener previous = setUrlOpener([&](const QUrl &url) { opened << url; return true; });
        // Clicking the labels opens the site with a trailing slash and the email as a mailto URL.
        QTest::mouseClick(about.siteLabel, Qt::LeftButton);
        QTest::mouseClick(about.emailLabel, Qt::LeftButton);
        setUrlOpener(previous);
        {
            QSettings s(userRegistryFile(), QSettings::IniFormat);
            // Removed so the help menu test below finds no site set.
            s.remove(QStringLiteral("Software/Oblivo/Links"));
        }
        QCOMPARE(opened, QList<QUrl>({QUrl(QStringLiteral("https://oblivo.test/")),
                                      QUrl(QStringLiteral("mailto:help@oblivo.test"))}));
        QCOMPARE(about.siteLabel->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(about.siteLabel->cursor().shape(), Qt::PointingHandCursor);

        AboutWindow licence(AboutWindow::Form::Licence);
        licence.show();
        QCOMPARE(licence.windowTitle(), QStringLiteral("Licence"));
        // The licence form is 600 by 500, and its editor spans the full width from the top.
        QCOMPARE(licence.size(), QSize(600, 500));
        QVERIFY(licence.licenceEdit->isVisible());
        QVERIFY(licence.licenceEdit->toPlainText().contains(QStringLiteral("LICENCE AGREEMENT")));
        QCOMPARE(licence.licenceEdit->geometry().top(), 0);
        QCOMPARE(licence.licenceEdit->width(), licence.width());
    }

    void helpMenuShowsTheLicenceModally()
    {
        MainWindow w([this] { return m_mixed; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QString shownTitle;
        bool modal = false;
        // A zero-delay timer fires inside the modal dialog's own event loop, once the dialog is
        // active, so the lambda can inspect and close it; otherwise the trigger below would block.
        QTimer::singleShot(0, &w, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box)
                return;
            shownTitle = box->windowTitle();
            modal = box->isModal() && box->parentWidget() == &w;
            box->close();
        });
        const QList<QAction *> items = w.helpMenu->actions();
        QCOMPARE(items.size(), 5);
        // No site set: no home page to open.
        emit w.helpMenu->aboutToShow();
        QVERIFY(!items[1]->isEnabled());
        QVERIFY(items[0]->isEnabled());
        QCOMPARE(items[0]->text(), QStringLiteral("Help"));
        QCOMPARE(items[1]->text(), QStringLiteral("Home Page"));
        QVERIFY(items[3]->isSeparator());
        QCOMPARE(items[4]->text(), QStringLiteral("About"));
        // Item 2 is the licence entry.
        items[2]->trigger();
        QCOMPARE(shownTitle, QStringLiteral("Licence"));
        QVERIFY(modal);
        // Destroyed after use: no About window is left behind.
        QCOMPARE(w.findChildren<AboutWindow *>().size(), 0);
    }

    void settingsButtonShowsTheDialogModally()
    {
        MainWindow w([this] { return m_mixed; });
        SettingsDialog settings(&w);
        w.setSettingsDialog(&settings);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget *shown = nullptr;
        // The same zero-delay timer approach catches the settings dialog while it is shown
        // modally.
        QTimer::singleShot(0, &w, [&] {
            shown = QApplication::activeModalWidget();
            if (shown)
                shown->close();
        });
        w.settingsButton->click();
        QCOMPARE(shown, &settings);
        QVERIFY(!settings.isVisible());
        // 751 by 539 is the window's minimum size, the base for the width sums in the layout test.
        QCOMPARE(w.minimumSize(), QSize(751, 539));
    }

    void toolbarFollowsTheJob()
    {
        MainWindow w([this] { return m_mixed; });
        QList<QChar> decoded;
        w.setDriveDecoder(namingDecoder(&decoded));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        clickRow(w, rowOf(w, 'C'));
        // While busy, Wipe is hidden, Stop is shown, and the other buttons are disabled.
        w.showBusyToolbar();
        QVERIFY(!w.wipeButton->isVisible());
        QVERIFY(w.stopButton->isVisible());
        for (QToolButton *b : {w.viewDataButton, w.refreshButton, w.settingsButton})
            QVERIFY(!b->isEnabled());
        w.showIdleToolbar();
        QVERIFY(w.wipeButton->isVisible());
        // Back to idle with C still selected, Wipe is enabled again.
        QVERIFY(w.wipeButton->isEnabled());
        QVERIFY(!w.stopButton->isVisible());
        for (QToolButton *b : {w.viewDataButton, w.refreshButton, w.settingsButton})
            QVERIFY(b->isEnabled());
    }

    void closeQueryCanRefuse()
    {
        MainWindow w([this] { return m_mixed; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        bool allow = false;
        // The close query is asked on every close: false keeps the window open, true lets it
        // close.
        w.setCloseQuery([&] { return allow; });
        w.closeButton->click();
        QVERIFY(w.isVisible());
        allow = true;
        w.closeButton->click();
        QVERIFY(!w.isVisible());
    }
};

// QTEST_MAIN creates a full QApplication, which the widgets need, unlike the GUI-less test mains
// above.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
