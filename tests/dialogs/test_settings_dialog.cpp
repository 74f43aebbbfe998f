/*
 * Drives SettingsDialog through QTest against a per-test INI file that setUserRegistryFile points
 * the registry layer at, so each test starts with no stored settings. Message boxes raised through
 * Ask are recorded in m_boxes and answered with Ok, so tests can check exactly which messages
 * appear without blocking on a modal box. The tests cover the volume-label key filter and editing
 * keys, the defaults on a fresh start, storing on OK, Escape and destruction, putting shown values
 * back on Cancel, tolerant parsing of stored ticks and priorities, and the error path when the
 * settings file cannot be created.
 */
#include "ui/ask.h"
#include "dialogs/settings_dialog.h"
#include "platform/user_registry.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace oblivo;

namespace {
// Prefix of the option keys; QSettings treats the slashes as groups, so put and stored reach the
// same INI entries the dialog reads and writes.
const QString kOptions = QStringLiteral("Software/Oblivo/Options/");
}

class TestSettingsDialog : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so every test's settings file lands in one directory that
    // is removed after the run.
    QTemporaryDir m_dir;
    // INI path for the running test function, reset by init before each test.
    QString m_file;
    // Texts of the Ask requests seen in the current test, in the order they were raised.
    QStringList m_boxes;

    // Seeds one option before a dialog is built; the QSettings object is destroyed at the end of
    // the call, so the value is on disk when the dialog opens its own QSettings.
    void put(const QString &name, const QVariant &value)
    {
        QSettings s(m_file, QSettings::IniFormat);
        s.setValue(kOptions + name, value);
    }
    // Reads a full key path afresh from the file, so it reflects what the dialog wrote; an absent
    // key gives an invalid QVariant.
    QVariant stored(const QString &path)
    {
        QSettings s(m_file, QSettings::IniFormat);
        return s.value(path);
    }

private slots:
    void init()
    {
        // Named after the test function, and the remove below makes every run, each data row
        // included, start without a file.
        m_file = m_dir.filePath(QStringLiteral("%1.conf").arg(QTest::currentTestFunction()));
        QFile::remove(m_file);
        // Must come before any dialog is built so that its load and store go to this file.
        setUserRegistryFile(m_file);
        m_boxes.clear();
        // Stands in for interactive message boxes: it records the text and answers Ok.
        Ask::setHandler([this](QWidget *, const AskRequest &r) {
            m_boxes << r.text;
            return QMessageBox::Ok;
        });
    }
    // Clears the handler so the lambda, which captures this, is not kept past the test.
    void cleanup() { Ask::setHandler({}); }

    void labelKeyFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // Only ASCII letters and the six characters between Z and a survive; "Disk 1" loses the
        // blank and the 1, leaving "Disk".
        QTest::newRow("blank and digit dropped") << "Disk 1" << "Disk";
        QTest::newRow("underscore and caret") << "_^" << "_^";
        QTest::newRow("the six between Z and a") << "[\\]^_`" << "[\\]^_`";
        // @ sits just before A and {|}~ just after z, so each of them is rejected.
        QTest::newRow("just outside the range") << "@{|}~" << "";
        QTest::newRow("punctuation and digits") << "a-b.c,9" << "abc";
        QTest::newRow("letters beyond ASCII") << QString::fromUtf8("Ärger") << "rger";
    }
    void labelKeyFilter()
    {
        QFETCH(QString, typed);
        SettingsDialog dialog;
        dialog.show();
        // Cleared first so the typed keys are the only content, whatever the dialog loaded.
        dialog.volumeLabelEdit->clear();
        // keyClicks sends real key events, so the filter sees each character as typed rather than
        // through setText.
        QTest::keyClicks(dialog.volumeLabelEdit, typed);
        QTEST(dialog.volumeLabelEdit->text(), "expected");
    }

    void labelEditingKeys()
    {
        SettingsDialog dialog;
        dialog.show();
        // Waits for the window to be exposed before shortcut keys are sent to it.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QGuiApplication::clipboard()->setText(QStringLiteral("PASTED"));
        dialog.volumeLabelEdit->setText(QStringLiteral("abc"));
        dialog.volumeLabelEdit->setCursorPosition(3);
        QTest::keyClick(dialog.volumeLabelEdit, Qt::Key_Backspace);
        QCOMPARE(dialog.volumeLabelEdit->text(), QStringLiteral("ab"));
        dialog.volumeLabelEdit->selectAll();
        // Paste, cut and copy on a full selection are all expected to do nothing: the text stays
        // "ab" and the clipboard still holds PASTED.
        QTest::keyClick(dialog.volumeLabelEdit, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(dialog.volumeLabelEdit, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(dialog.volumeLabelEdit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(dialog.volumeLabelEdit->text(), QStringLiteral("ab"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("PASTED"));
        // Return must neither accept the dialog nor change the text.
        QTest::keyClick(dialog.volumeLabelEdit, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.volumeLabelEdit->text(), QStringLiteral("ab"));
        // Keys that type nothing still edit.
        QTest::keyClick(dialog.volumeLabelEdit, Qt::Key_Home);
        QTest::keyClick(dialog.volumeLabelEdit, Qt::Key_Delete);
        QCOMPARE(dialog.volumeLabelEdit->text(), QStringLiteral("b"));
    }

    void freshStartEscapeStoresEverything()
    {
        SettingsDialog dialog;
        dialog.show();
        // With no file yet, the three skip boxes start unticked and the priority sits at index 3,
        // the Normal item.
        QVERIFY(!dialog.skipFileSystemCheck->isChecked());
        QVERIFY(!dialog.skipPatternCheck->isChecked());
        QVERIFY(!dialog.skipConfirmationCheck->isChecked());
        QCOMPARE(dialog.threadPriorityIndex(), 3);
        // No label by default: a format keeps the drive's own; read-back on by default.
        QCOMPARE(dialog.volumeLabelEdit->text(), QString());
        QVERIFY(dialog.verifyCheck->isChecked());
        // Showing the dialog must not create the file on its own.
        QVERIFY(!QFile::exists(m_file));

        // Escape closes the dialog and still writes every option, defaults included, with ticks
        // stored as TRUE/FALSE text and FormVersion as 0.
        QTest::keyClick(dialog.volumeLabelEdit, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(stored(QStringLiteral("Software/Oblivo/FormVersion")).toString(), QStringLiteral("0"));
        QCOMPARE(stored(kOptions + "cConfirmation_Checked").toString(), QStringLiteral("FALSE"));
        QCOMPARE(stored(kOptions + "cErasingPattern_Checked").toString(), QStringLiteral("FALSE"));
        QCOMPARE(stored(kOptions + "cFileSystem_Checked").toString(), QStringLiteral("FALSE"));
        QCOMPARE(stored(kOptions + "ThreadPriority_ItemIndex").toString(), QStringLiteral("3"));
        QCOMPARE(stored(kOptions + "eVolumeLabel_Text").toString(), QString());
        QCOMPARE(stored(kOptions + "cVerify_Checked").toString(), QStringLiteral("TRUE"));
        // A store that succeeds raises no message box.
        QVERIFY(m_boxes.isEmpty());
    }

    void roundTrip()
    {
        {
            // The inner scope destroys the first dialog before the read-back, so anything written
            // at destruction is on disk as well.
            SettingsDialog dialog;
            dialog.show();
            // A mouse click toggles the box through its real input path; it starts unticked and
            // ends ticked.
            QTest::mouseClick(dialog.skipConfirmationCheck, Qt::LeftButton);
            dialog.setThreadPriorityIndex(0);
            dialog.volumeLabelEdit->setText(QString());
            dialog.okButton->click();
            QVERIFY(!dialog.isVisible());
        }
        QCOMPARE(stored(kOptions + "cConfirmation_Checked").toString(), QStringLiteral("TRUE"));
        // A second dialog loading the same file must show what OK stored, an empty label included.
        SettingsDialog again;
        again.show();
        QVERIFY(again.skipConfirmationCheck->isChecked());
        QVERIFY(!again.skipFileSystemCheck->isChecked());
        QCOMPARE(again.threadPriorityIndex(), 0);
        QCOMPARE(again.volumeLabelEdit->text(), QString());
    }

    void cancelPutsBackWhatWasShown()
    {
        // Seeds stored values so that Cancel has something to return to.
        put(QStringLiteral("cConfirmation_Checked"), QStringLiteral("TRUE"));
        put(QStringLiteral("eVolumeLabel_Text"), QStringLiteral("Stored"));
        SettingsDialog dialog;
        dialog.show();
        QVERIFY(dialog.cancelButton->isVisible());
        QCOMPARE(dialog.cancelButton->text(), QStringLiteral("Cancel"));
        QTest::mouseClick(dialog.skipConfirmationCheck, Qt::LeftButton);
        QTest::mouseClick(dialog.skipFileSystemCheck, Qt::LeftButton);
        dialog.setThreadPriorityIndex(0);
        dialog.volumeLabelEdit->setText(QStringLiteral("Edited"));
        // Cancel rejects the dialog, puts every control back to what it showed on opening and
        // writes nothing.
        dialog.cancelButton->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // The controls the wipe reads are back, and nothing was written.
        QVERIFY(dialog.skipConfirmationCheck->isChecked());
        // cFileSystem was never stored, so after Cancel its box is unticked again and the key is
        // still absent from the file.
        QVERIFY(!dialog.skipFileSystemCheck->isChecked());
        QCOMPARE(dialog.threadPriorityIndex(), 3);
        QCOMPARE(dialog.volumeLabelEdit->text(), QStringLiteral("Stored"));
        QCOMPARE(stored(kOptions + "eVolumeLabel_Text").toString(), QStringLiteral("Stored"));
        QVERIFY(!stored(kOptions + "cFileSystem_Checked").isValid());
        QVERIFY(m_boxes.isEmpty());
    }

    void loadingTicks_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        // yes, Y and text 1 tick the box and no unticks it; an unrecognised word such as maybe
        // leaves whatever the box held before show.
        QTest::newRow("yes") << "yes" << false << true;
        QTest::newRow("Y") << "Y" << false << true;
        QTest::newRow("no") << "no" << true << false;
        QTest::newRow("text 1") << "1" << false << true;
        QTest::newRow("other word keeps ticked") << "maybe" << true << true;
        QTest::newRow("other word keeps unticked") << "maybe" << false << false;
    }
    void loadingTicks()
    {
        QFETCH(QString, value);
        QFETCH(bool, before);
        put(QStringLiteral("cFileSystem_Checked"), value);
        SettingsDialog dialog;
        // Set after construction but before show; the expected results hold only if the stored
        // value is read at show time.
        dialog.skipFileSystemCheck->setChecked(before);
        dialog.show();
        QTEST(dialog.skipFileSystemCheck->isChecked(), "after");
    }

    void loadingPriority_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected");
        // Values above the last index clamp to it, so 9 becomes 5, the Highest item; decimal text
        // is parsed, and unreadable text keeps the default 3.
        QTest::newRow("9 selects Highest") << QVariant(9) << 5;
        QTest::newRow("decimal text") << QVariant("1") << 1;
        QTest::newRow("unreadable keeps Normal") << QVariant("fast") << 3;
        // No selection would leave the wipe without a priority: the choice stays.
        QTest::newRow("negative keeps Normal") << QVariant(-4) << 3;
    }
    void loadingPriority()
    {
        QFETCH(QVariant, value);
        put(QStringLiteral("ThreadPriority_ItemIndex"), value);
        SettingsDialog dialog;
        dialog.show();
        QTEST(dialog.threadPriorityIndex(), "expected");
        // Pins index 5 to Highest, which the first data row relies on.
        QCOMPARE(SettingsDialog::threadPriorityItems().value(5), QStringLiteral("Highest"));
    }

    void negativeFormVersionSkipsLoading()
    {
        put(QStringLiteral("cConfirmation_Checked"), QStringLiteral("TRUE"));
        {
            QSettings s(m_file, QSettings::IniFormat);
            // A negative FormVersion makes the dialog skip the stored options, so the TRUE seeded
            // above is not shown.
            s.setValue(QStringLiteral("Software/Oblivo/FormVersion"), -1);
        }
        SettingsDialog dialog;
        dialog.show();
        QVERIFY(!dialog.skipConfirmationCheck->isChecked());
    }

    void unwritableKey()
    {
        // An ordinary file is then used as a directory component, so the registry file beneath it
        // cannot be created.
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        setUserRegistryFile(blocker.fileName() + QStringLiteral("/registry.conf"));
        SettingsDialog dialog;
        dialog.show();
        dialog.okButton->click();
        // The failed store raises a single box naming the key with backslashes, and answering Ok
        // does not close the dialog.
        QCOMPARE(m_boxes, QStringList{QStringLiteral("Unable to create key 'Software\\Oblivo\\Options'")});
        QVERIFY(dialog.isVisible()); // OK leaves it open
        // Escape tries the store again and raises a second box, but the dialog closes regardless.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(m_boxes.size(), 2);
        QVERIFY(!dialog.isVisible()); // any other way out closes it anyway
    }

    void storedAtTheEndWhenChangedSinceLoad()
    {
        {
            SettingsDialog dialog;
            // load without show still counts as loaded, so a change made afterwards is stored when
            // the dialog is destroyed.
            dialog.load();
            dialog.skipPatternCheck->setChecked(true);
        }
        QCOMPARE(stored(kOptions + "cErasingPattern_Checked").toString(), QStringLiteral("TRUE"));
        // Removes the file so the next checks see only what a dialog that was never loaded writes.
        QFile::remove(m_file);
        {
            // A dialog that was never loaded writes only FormVersion 0 on destruction, not its
            // options.
            SettingsDialog neverLoaded;
        }
        QCOMPARE(stored(QStringLiteral("Software/Oblivo/FormVersion")).toString(), QStringLiteral("0"));
        QVERIFY(!stored(kOptions + "cErasingPattern_Checked").isValid());
    }
};

// Creates the application object and runs every private slot above as a test, each wrapped by init
// and cleanup.
QTEST_MAIN(TestSettingsDialog)
#include "test_settings_dialog.moc"
