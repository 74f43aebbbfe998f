#include "ui/ask.h"
#include "dialogs/wizard.h"
#include "platform/user_registry.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace oblivo;

class TestWizard : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_file;
    QStringList m_boxes;

    QVariant stored(const QString &name)
    {
        QSettings s(m_file, QSettings::IniFormat);
        return s.value(QStringLiteral("Software/Oblivo/Options/") + name);
    }

    // As the workflow sets a wizard up: all pages on, the first selected, then the
    // skipped ones off.
    static void configure(TfrmWizard &w, int skipMask)
    {
        for (int p = 0; p < TfrmWizard::PageCount; ++p)
            w.setPageEnabled(p, true);
        w.selectFirstEnabledPage();
        for (int p = 0; p < TfrmWizard::PageCount; ++p)
            if (skipMask & (1 << p))
                w.setPageEnabled(p, false);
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

    void skippedPages_data()
    {
        QTest::addColumn<int>("skip");
        QTest::addColumn<QList<int>>("route");
        QTest::newRow("none skipped") << 0 << QList<int>{0, 1, 2};
        QTest::newRow("file system skipped") << 1 << QList<int>{1, 2};
        QTest::newRow("pattern skipped") << 2 << QList<int>{0, 2};
        QTest::newRow("only confirmation") << 3 << QList<int>{2};
        QTest::newRow("confirmation skipped") << 4 << QList<int>{0, 1};
        QTest::newRow("only pattern") << 5 << QList<int>{1};
        QTest::newRow("only file system") << 6 << QList<int>{0};
        QTest::newRow("all skipped") << 7 << QList<int>{};
    }
    void skippedPages()
    {
        QFETCH(int, skip);
        QFETCH(QList<int>, route);
        TfrmWizard w;
        configure(w, skip);
        if (route.isEmpty()) {
            QVERIFY(!w.anyPageEnabled());
            return;
        }
        w.show();
        QCOMPARE(w.activePage(), route.first());
        QVERIFY(!w.bBack->isEnabled());
        QList<int> visited;
        while (w.isVisible() && visited.size() < 5) {
            visited << w.activePage();
            const bool last = w.activePage() == TfrmWizard::FinishPage;
            QCOMPARE(w.bNext->isVisible(), !last);
            QCOMPARE(w.bFinish->isVisible(), last);
            QCOMPARE(w.bCancel->isVisible(), true);
            QVERIFY(!w.bToStart->isVisible() && !w.bToLast->isVisible() && !w.bHelp->isVisible());
            QCOMPARE(w.bNext->isDefault(), !last);
            QCOMPARE(w.bFinish->isDefault(), last);
            if (last) {
                w.edConfirm->setText(QStringLiteral("ERASE ALL"));
                w.bFinish->click();
            } else {
                w.bNext->click();
            }
        }
        QCOMPARE(visited, route);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(m_boxes.isEmpty());
    }

    void backSkipsDisabledPages()
    {
        TfrmWizard w;
        configure(w, 2);
        w.show();
        w.bNext->click();
        QCOMPARE(w.activePage(), int(TfrmWizard::FinishPage));
        QVERIFY(w.bBack->isEnabled());
        w.bBack->click();
        QCOMPARE(w.activePage(), int(TfrmWizard::FileSystemPage));
        QVERIFY(!w.bBack->isEnabled());
    }

    void disablingTheActivePageMoves()
    {
        TfrmWizard w;
        configure(w, 0);
        w.setPageEnabled(TfrmWizard::FileSystemPage, false);
        QCOMPARE(w.activePage(), int(TfrmWizard::PatternPage));
        // No enabled page after the last one: the nearest one before it.
        w.setPageEnabled(TfrmWizard::FinishPage, false);
        w.setPageEnabled(TfrmWizard::FileSystemPage, true);
        w.setPageEnabled(TfrmWizard::PatternPage, false);
        QCOMPARE(w.activePage(), int(TfrmWizard::FileSystemPage));
    }

    void skippedPageIsGreyOnTheRouteMap()
    {
        TfrmWizard w;
        configure(w, 1);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QImage map = w.grab(QRect(0, 0, 153, 120)).toImage();
        // The square in front of each page title.
        const QColor skipped = map.pixelColor(15, 16 + 0 * 30 + 7);
        const QColor shown = map.pixelColor(15, 16 + 1 * 30 + 7);
        QCOMPARE(shown.rgb(), QColor(Qt::white).rgb());
        QCOMPARE(skipped.rgb(), w.palette().color(QPalette::Dark).rgb());
    }

    void confirmation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exact") << "ERASE ALL" << true;
        QTest::newRow("lower case") << "erase all" << true;
        QTest::newRow("mixed case") << "Erase All" << true;
        QTest::newRow("trailing blank") << "ERASE ALL " << false;
        QTest::newRow("leading blank") << " ERASE ALL" << false;
        QTest::newRow("no inner blank") << "ERASEALL" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("accented letter") << QString::fromUtf8("érase all") << false;
    }
    void confirmation()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        TfrmWizard w;
        configure(w, 3);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.edConfirm->insert(typed);
        w.bFinish->click();
        QCOMPARE(w.isVisible(), !accepted);
        if (accepted) {
            QCOMPARE(w.result(), int(QDialog::Accepted));
            QVERIFY(m_boxes.isEmpty());
        } else {
            QCOMPARE(m_boxes, QStringList{QStringLiteral("The text entered is not equal!")});
            QCOMPARE(w.activePage(), int(TfrmWizard::FinishPage));
            QCOMPARE(w.edConfirm->text(), typed);
            QVERIFY(w.edConfirm->hasFocus());
        }
    }

    void enterInTheBoxActsAsFinish()
    {
        TfrmWizard w;
        configure(w, 3);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClicks(w.edConfirm, QStringLiteral("wrong"));
        QTest::keyClick(w.edConfirm, Qt::Key_Return);
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY(w.isVisible());
        w.edConfirm->setText(QStringLiteral("erase all"));
        QTest::keyClick(w.edConfirm, Qt::Key_Return);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }

    void warningNamesTheDrive()
    {
        TfrmWizard w;
        w.setDiskCaptionSource([] { return QStringLiteral("BACKUP  (D:)"); });
        QCOMPARE(w.labWarning->text(), QStringLiteral("ALL DATA ON DRIVE WILL BE DESTROYED"));
        w.show();
        QCOMPARE(w.labWarning->text(), QStringLiteral("ALL DATA ON DRIVE BACKUP  (D:)  WILL BE DESTROYED"));
    }

    void defaultsAndFocus()
    {
        TfrmWizard w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Wiping Disk"));
        QCOMPARE(w.fileSystemText(), QStringLiteral("NTFS"));
        QVERIFY(w.quickFormat());
        QCOMPARE(w.eraseMethod(), 0);
        QCOMPARE(w.eraseMethodText(), QStringLiteral("One Pass Zeros (quick)"));
        QCOMPARE(w.edConfirm->text(), QString());
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(w.OptQuickFmt->hasFocus());
    }

    void cancelStillStoresTheChoices()
    {
        {
            TfrmWizard w;
            w.show();
            w.FileSystem->findChildren<QRadioButton *>().at(2)->click();
            w.bNext->click();
            w.cmbAlg->findChildren<QRadioButton *>().at(3)->click();
            w.OptQuickFmt->setChecked(false);
            w.bCancel->click();
            QCOMPARE(w.result(), int(QDialog::Rejected));
        }
        QCOMPARE(stored(QStringLiteral("FileSystem_ItemIndex")).toString(), QStringLiteral("2"));
        QCOMPARE(stored(QStringLiteral("OptQuickFmt_Checked")).toString(), QStringLiteral("FALSE"));
        QCOMPARE(stored(QStringLiteral("cmbAlg_ItemIndex")).toString(), QStringLiteral("3"));
        TfrmWizard next;
        next.show();
        QCOMPARE(next.fileSystemText(), QStringLiteral("FAT32"));
        QCOMPARE(next.eraseMethod(), 3);
        QCOMPARE(next.eraseMethodText(), QStringLiteral("British HMG IS5 (3 passes - slow)"));
        QVERIFY(!next.quickFormat());
    }

    void escapeCancelsAndStores()
    {
        TfrmWizard w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(stored(QStringLiteral("FileSystem_ItemIndex")).toString(), QStringLiteral("0"));

        // The window's close box cancels as well, and stores.
        TfrmWizard again;
        again.show();
        again.FileSystem->findChildren<QRadioButton *>().at(1)->click();
        QVERIFY(again.close());
        QCOMPARE(again.result(), int(QDialog::Rejected));
        QCOMPARE(stored(QStringLiteral("FileSystem_ItemIndex")).toString(), QStringLiteral("1"));
    }

    void neverShownLeavesStoredChoicesAlone()
    {
        {
            QSettings s(m_file, QSettings::IniFormat);
            s.setValue(QStringLiteral("Software/Oblivo/Options/FileSystem_ItemIndex"), 2);
        }
        {
            TfrmWizard w;
            configure(w, 7);
            QCOMPARE(w.fileSystemText(), QStringLiteral("NTFS"));
        }
        QCOMPARE(stored(QStringLiteral("FileSystem_ItemIndex")).toString(), QStringLiteral("2"));
        QSettings s(m_file, QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("Software/Oblivo/FormVersion")).toString(), QStringLiteral("0"));
    }

    void storedIndexesAreLimited_data()
    {
        QTest::addColumn<QVariant>("fileSystem");
        QTest::addColumn<QVariant>("pattern");
        QTest::addColumn<QString>("fileSystemText");
        QTest::addColumn<int>("method");
        QTest::newRow("above the last item") << QVariant(17) << QVariant(99) << "exFAT" << 6;
        QTest::newRow("negative keeps the defaults") << QVariant(-3) << QVariant(-1) << "NTFS" << 0;
        QTest::newRow("decimal text") << QVariant("1") << QVariant("5") << "FAT" << 5;
    }
    void storedIndexesAreLimited()
    {
        QFETCH(QVariant, fileSystem);
        QFETCH(QVariant, pattern);
        {
            QSettings s(m_file, QSettings::IniFormat);
            s.setValue(QStringLiteral("Software/Oblivo/Options/FileSystem_ItemIndex"), fileSystem);
            s.setValue(QStringLiteral("Software/Oblivo/Options/cmbAlg_ItemIndex"), pattern);
        }
        TfrmWizard w;
        w.show();
        QTEST(w.fileSystemText(), "fileSystemText");
        QTEST(w.eraseMethod(), "method");
    }
};

QTEST_MAIN(TestWizard)
#include "test_wizard.moc"
