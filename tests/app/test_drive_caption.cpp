/*
 * Checks the pure functions that turn a drive letter, volume label and drive type into the
 * caption, picture, caption offset and listing flag shown for a drive, plus the function that
 * builds the tray hint from a wipe's progress. Both tests are data-driven: the _data slot adds one
 * row per case, and the matching slot fetches the columns by name and compares each function's
 * result against them.
 */
#include "app/drive_caption.h"

#include <QTest>

using namespace oblivo;

// The enum types must be registered as metatypes, or QTest::addColumn and QFETCH cannot hold them
// in a row.
Q_DECLARE_METATYPE(oblivo::DriveType)
Q_DECLARE_METATYPE(oblivo::DrivePicture)

class TestDriveCaption : public QObject {
    Q_OBJECT
private slots:
    // These rows fix the caption rules. A label, if present, is upper-cased and replaces the type
    // name, with two spaces before the letter. Removable A and B get the floppy picture and other
    // removable drives the USB-with-card picture. Only the USB-with-card picture moves the caption
    // to x 300; every other row expects 176. No-root-dir, CD-ROM and network drives are not
    // listed.
    void caption_data()
    {
        QTest::addColumn<QChar>("letter");
        QTest::addColumn<QString>("label");
        QTest::addColumn<DriveType>("type");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<DrivePicture>("picture");
        QTest::addColumn<int>("left");
        QTest::addColumn<bool>("listed");

        QTest::newRow("unlabelled removable E") << QChar('E') << QString() << DriveType::Removable
                                                << "Removable Disk  (E:)" << DrivePicture::UsbWithCard << 300 << true;
        QTest::newRow("unlabelled fixed E") << QChar('E') << QString() << DriveType::Fixed
                                            << "Local Disk  (E:)" << DrivePicture::HardDisk << 176 << true;
        QTest::newRow("labelled backup D") << QChar('D') << "backup" << DriveType::Fixed
                                           << "BACKUP  (D:)" << DrivePicture::HardDisk << 176 << true;
        QTest::newRow("floppy A") << QChar('A') << QString() << DriveType::Removable
                                  << "Removable Disk  (A:)" << DrivePicture::Floppy << 176 << true;
        QTest::newRow("floppy B labelled") << QChar('B') << "Boot Disk" << DriveType::Removable
                                           << "BOOT DISK  (B:)" << DrivePicture::Floppy << 176 << true;
        QTest::newRow("fixed A is no floppy") << QChar('A') << QString() << DriveType::Fixed
                                              << "Local Disk  (A:)" << DrivePicture::HardDisk << 176 << true;
        QTest::newRow("ram disk") << QChar('R') << QString() << DriveType::RamDisk
                                  << "Local Disk  (R:)" << DrivePicture::Usb << 176 << true;
        QTest::newRow("unknown type") << QChar('G') << "stick" << DriveType::Unknown
                                      << "STICK  (G:)" << DrivePicture::ExternalDrive << 176 << true;
        QTest::newRow("no root dir") << QChar('H') << QString() << DriveType::NoRootDir
                                     << "Local Disk  (H:)" << DrivePicture::ExternalDrive << 176 << false;
        QTest::newRow("cd rom") << QChar('F') << QString() << DriveType::CdRom
                                << "Local Disk  (F:)" << DrivePicture::ExternalDrive << 176 << false;
        QTest::newRow("network") << QChar('Z') << "share" << DriveType::Remote
                                 << "SHARE  (Z:)" << DrivePicture::ExternalDrive << 176 << false;
        // Upper-casing must also cover non-ASCII letters: the ü becomes Ü and is not left as it
        // is.
        QTest::newRow("non-ASCII label") << QChar('D') << QString::fromUtf8("daten-ü") << DriveType::Removable
                                         << QString::fromUtf8("DATEN-Ü  (D:)") << DrivePicture::UsbWithCard << 300 << true;
    }
    void caption()
    {
        QFETCH(QChar, letter);
        QFETCH(QString, label);
        QFETCH(DriveType, type);
        QFETCH(QString, caption);
        QFETCH(DrivePicture, picture);
        QFETCH(int, left);
        QFETCH(bool, listed);
        // The fetched picture is also the input to captionLeftFor, so a wrong picture row also
        // shows up in the offset check.
        QCOMPARE(diskCaptionFor(letter, label, type), caption);
        QCOMPARE(drivePictureFor(letter, type), picture);
        QCOMPARE(captionLeftFor(picture), left);
        QCOMPARE(isListedDriveType(type), listed);
    }

    // The percentage is rounded half to even: 1 of 8 is 12.5% and gives 12, while 3 of 8 is 37.5%
    // and gives 38. A zero maximum gives 0% instead of dividing by zero, and when no wipe runs the
    // hint is the program name whatever the counts.
    void trayHint_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("hint");
        QTest::newRow("50 of 200") << true << 50 << 200 << "25% completed.";
        QTest::newRow("1 of 8, half to even down") << true << 1 << 8 << "12% completed.";
        QTest::newRow("3 of 8, half to even up") << true << 3 << 8 << "38% completed.";
        QTest::newRow("1 of 3 rounds down") << true << 1 << 3 << "33% completed.";
        QTest::newRow("2 of 3 rounds up") << true << 2 << 3 << "67% completed.";
        QTest::newRow("full") << true << 100 << 100 << "100% completed.";
        QTest::newRow("empty range") << true << 0 << 0 << "0% completed.";
        QTest::newRow("not running") << false << 50 << 200 << "Oblivo";
    }
    void trayHint()
    {
        QFETCH(bool, running);
        QFETCH(int, position);
        QFETCH(int, maximum);
        QFETCH(QString, hint);
        QCOMPARE(trayHintFor(running, position, maximum), hint);
    }
};

QTEST_GUILESS_MAIN(TestDriveCaption)
#include "test_drive_caption.moc"
