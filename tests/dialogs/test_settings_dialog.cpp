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
const QString kOptions = QStringLiteral("Software/Oblivo/Options/");
}

class TestSettingsDialog : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_file;
    QStringList m_boxes;

    void put(const QString &name, const QVariant &value)
    {
        QSettings s(m_file, QSettings::IniFormat);
        s.setValue(kOptions + name, value);
    }
    QVariant stored(const QString &path)
    {
        QSettings s(m_file, QSettings::IniFormat);
        return s.value(path);
    }

private slots:
    void init()
    {
        m_file = m_dir.filePath(QStringLiteral("%1.conf").arg(QTest::currentTestFunction()));
        QFile::remove(m_file);
        setUserRegistryFile(m_file);
        m_boxes.clear();
        Ask::setHandler([this](QWidget *, const AskRequest &r) {
            m_boxes << r.text;
            return QMessageBox::Ok;
        });
    }
    void cleanup() { Ask::setHandler({}); }

    void labelKeyFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank and digit dropped") << "Disk 1" << "Disk";
        QTest::newRow("underscore and caret") << "_^" << "_^";
        QTest::newRow("the six between Z and a") << "[\\]^_`" << "[\\]^_`";
        QTest::newRow("just outside the range") << "@{|}~" << "";
        QTest::newRow("punctuation and digits") << "a-b.c,9" << "abc";
        QTest::newRow("letters beyond ASCII") << QString::fromUtf8("Ärger") << "rger";
    }
    void labelKeyFilter()
    {
        QFETCH(QString, typed);
        TfrmSettings dialog;
        dialog.show();
        dialog.eVolumeLabel->clear();
        QTest::keyClicks(dialog.eVolumeLabel, typed);
        QTEST(dialog.eVolumeLabel->text(), "expected");
    }

    void labelEditingKeys()
    {
        TfrmSettings dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QGuiApplication::clipboard()->setText(QStringLiteral("PASTED"));
        dialog.eVolumeLabel->setText(QStringLiteral("abc"));
        dialog.eVolumeLabel->setCursorPosition(3);
        QTest::keyClick(dialog.eVolumeLabel, Qt::Key_Backspace);
        QCOMPARE(dialog.eVolumeLabel->text(), QStringLiteral("ab"));
        dialog.eVolumeLabel->selectAll();
        QTest::keyClick(dialog.eVolumeLabel, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(dialog.eVolumeLabel, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(dialog.eVolumeLabel, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(dialog.eVolumeLabel->text(), QStringLiteral("ab"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("PASTED"));
        QTest::keyClick(dialog.eVolumeLabel, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.eVolumeLabel->text(), QStringLiteral("ab"));
        // Keys that type nothing still edit.
        QTest::keyClick(dialog.eVolumeLabel, Qt::Key_Home);
        QTest::keyClick(dialog.eVolumeLabel, Qt::Key_Delete);
        QCOMPARE(dialog.eVolumeLabel->text(), QStringLiteral("b"));
    }

    void freshStartEscapeStoresEverything()
    {
        TfrmSettings dialog;
        dialog.show();
        QVERIFY(!dialog.cFileSystem->isChecked());
        QVERIFY(!dialog.cErasingPattern->isChecked());
        QVERIFY(!dialog.cConfirmation->isChecked());
        QCOMPARE(dialog.threadPriorityIndex(), 3);
        // No label by default: a format keeps the drive's own; read-back on by default.
        QCOMPARE(dialog.eVolumeLabel->text(), QString());
        QVERIFY(dialog.cVerify->isChecked());
        QVERIFY(!QFile::exists(m_file));

        QTest::keyClick(dialog.eVolumeLabel, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(stored(QStringLiteral("Software/Oblivo/FormVersion")).toString(), QStringLiteral("0"));
        QCOMPARE(stored(kOptions + "cConfirmation_Checked").toString(), QStringLiteral("FALSE"));
        QCOMPARE(stored(kOptions + "cErasingPattern_Checked").toString(), QStringLiteral("FALSE"));
        QCOMPARE(stored(kOptions + "cFileSystem_Checked").toString(), QStringLiteral("FALSE"));
        QCOMPARE(stored(kOptions + "ThreadPriority_ItemIndex").toString(), QStringLiteral("3"));
        QCOMPARE(stored(kOptions + "eVolumeLabel_Text").toString(), QString());
        QCOMPARE(stored(kOptions + "cVerify_Checked").toString(), QStringLiteral("TRUE"));
        QVERIFY(m_boxes.isEmpty());
    }

    void roundTrip()
    {
        {
            TfrmSettings dialog;
            dialog.show();
            QTest::mouseClick(dialog.cConfirmation, Qt::LeftButton);
            dialog.setThreadPriorityIndex(0);
            dialog.eVolumeLabel->setText(QString());
            dialog.bOK->click();
            QVERIFY(!dialog.isVisible());
        }
        QCOMPARE(stored(kOptions + "cConfirmation_Checked").toString(), QStringLiteral("TRUE"));
        TfrmSettings again;
        again.show();
        QVERIFY(again.cConfirmation->isChecked());
        QVERIFY(!again.cFileSystem->isChecked());
        QCOMPARE(again.threadPriorityIndex(), 0);
        QCOMPARE(again.eVolumeLabel->text(), QString());
    }

    void cancelPutsBackWhatWasShown()
    {
        put(QStringLiteral("cConfirmation_Checked"), QStringLiteral("TRUE"));
        put(QStringLiteral("eVolumeLabel_Text"), QStringLiteral("Stored"));
        TfrmSettings dialog;
        dialog.show();
        QVERIFY(dialog.bCancel->isVisible());
        QCOMPARE(dialog.bCancel->text(), QStringLiteral("Cancel"));
        QTest::mouseClick(dialog.cConfirmation, Qt::LeftButton);
        QTest::mouseClick(dialog.cFileSystem, Qt::LeftButton);
        dialog.setThreadPriorityIndex(0);
        dialog.eVolumeLabel->setText(QStringLiteral("Edited"));
        dialog.bCancel->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // The controls the wipe reads are back, and nothing was written.
        QVERIFY(dialog.cConfirmation->isChecked());
        QVERIFY(!dialog.cFileSystem->isChecked());
        QCOMPARE(dialog.threadPriorityIndex(), 3);
        QCOMPARE(dialog.eVolumeLabel->text(), QStringLiteral("Stored"));
        QCOMPARE(stored(kOptions + "eVolumeLabel_Text").toString(), QStringLiteral("Stored"));
        QVERIFY(!stored(kOptions + "cFileSystem_Checked").isValid());
        QVERIFY(m_boxes.isEmpty());
    }

    void loadingTicks_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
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
        TfrmSettings dialog;
        dialog.cFileSystem->setChecked(before);
        dialog.show();
        QTEST(dialog.cFileSystem->isChecked(), "after");
    }

    void loadingPriority_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected");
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
        TfrmSettings dialog;
        dialog.show();
        QTEST(dialog.threadPriorityIndex(), "expected");
        QCOMPARE(TfrmSettings::threadPriorityItems().value(5), QStringLiteral("Highest"));
    }

    void negativeFormVersionSkipsLoading()
    {
        put(QStringLiteral("cConfirmation_Checked"), QStringLiteral("TRUE"));
        {
            QSettings s(m_file, QSettings::IniFormat);
            s.setValue(QStringLiteral("Software/Oblivo/FormVersion"), -1);
        }
        TfrmSettings dialog;
        dialog.show();
        QVERIFY(!dialog.cConfirmation->isChecked());
    }

    void unwritableKey()
    {
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        setUserRegistryFile(blocker.fileName() + QStringLiteral("/registry.conf"));
        TfrmSettings dialog;
        dialog.show();
        dialog.bOK->click();
        QCOMPARE(m_boxes, QStringList{QStringLiteral("Unable to create key 'Software\\Oblivo\\Options'")});
        QVERIFY(dialog.isVisible()); // OK leaves it open
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(m_boxes.size(), 2);
        QVERIFY(!dialog.isVisible()); // any other way out closes it anyway
    }

    void storedAtTheEndWhenChangedSinceLoad()
    {
        {
            TfrmSettings dialog;
            dialog.load();
            dialog.cErasingPattern->setChecked(true);
        }
        QCOMPARE(stored(kOptions + "cErasingPattern_Checked").toString(), QStringLiteral("TRUE"));
        QFile::remove(m_file);
        {
            TfrmSettings neverLoaded;
        }
        QCOMPARE(stored(QStringLiteral("Software/Oblivo/FormVersion")).toString(), QStringLiteral("0"));
        QVERIFY(!stored(kOptions + "cErasingPattern_Checked").isValid());
    }
};

QTEST_MAIN(TestSettingsDialog)
#include "test_settings_dialog.moc"
