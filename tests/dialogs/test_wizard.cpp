/*
 * Exercises WipeWizard, a dialog with a file system page, a pattern page and a finish page,
 * against a per-test INI file, with Ask boxes recorded in m_boxes and answered Ok. configure
 * copies the order a caller uses: enable every page, select the first, then disable the skipped
 * ones from a bit mask, so the wizard itself must move off a page that is disabled while active.
 * The tests follow the route Next takes through the enabled pages, Back skipping pages, the route
 * map's colours, the case-insensitive ERASE ALL confirmation, the drive name in the warning, the
 * defaults and focus, storing choices on every way out, and limiting stored indexes.
 */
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
    // Holds every test's settings file and is removed after the run.
    QTemporaryDir m_dir;
    QString m_file;
    // Texts of the Ask requests seen in the current test, in order.
    QStringList m_boxes;

    // Reads an option key afresh from the file; an absent key gives an invalid QVariant.
    QVariant stored(const QString &name)
    {
        QSettings s(m_file, QSettings::IniFormat);
        return s.value(QStringLiteral("Software/Oblivo/Options/") + name);
    }

    // As the workflow sets a wizard up: all pages on, the first selected, then the
    // skipped ones off.
    static void configure(WipeWizard &w, int skipMask)
    {
        for (int p = 0; p < WipeWizard::PageCount; ++p)
            w.setPageEnabled(p, true);
        // Selecting before disabling means a skipped first page has to be left by setPageEnabled
        // itself.
        w.selectFirstEnabledPage();
        // Bit p disables page p; for example mask 5, binary 101, turns off pages 0 and 2 and
        // leaves only page 1.
        for (int p = 0; p < WipeWizard::PageCount; ++p)
            if (skipMask & (1 << p))
                w.setPageEnabled(p, false);
    }

private slots:
    void init()
    {
        // Named after the test function and removed, so every run and data row starts without a
        // file.
        m_file = m_dir.filePath(QStringLiteral("%1.conf").arg(QTest::currentTestFunction()));
        QFile::remove(m_file);
        setUserRegistryFile(m_file);
        m_boxes.clear();
        // Records each message text and answers Ok so that no test blocks on a modal box.
        Ask::setHandler([this](QWidget *, const AskRequest &r) {
            m_boxes << r.text;
            return QMessageBox::Ok;
        });
    }
    // Clears the handler so the lambda capturing this is not kept past the test.
    void cleanup() { Ask::setHandler({}); }

    void skippedPages_data()
    {
        QTest::addColumn<int>("skip");
        QTest::addColumn<QList<int>>("route");
        // Each route lists the enabled pages in order; skip 6, binary 110, leaves only page 0, and
        // skip 7 leaves none.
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
        WipeWizard w;
        configure(w, skip);
        // With every page skipped, the wizard is not shown; only anyPageEnabled is checked.
        if (route.isEmpty()) {
            QVERIFY(!w.anyPageEnabled());
            return;
        }
        w.show();
        QCOMPARE(w.activePage(), route.first());
        // Back starts disabled because no enabled page lies before the first one on the route.
        QVERIFY(!w.backButton->isEnabled());
        QList<int> visited;
        // The cap of five visits stops a wizard that never closes from looping forever, since a
        // route holds at most three pages.
        while (w.isVisible() && visited.size() < 5) {
            visited << w.activePage();
            // Only the finish page swaps Next for Finish and makes it the default button; Cancel
            // shows on every page and the first, last and help buttons on none.
            const bool last = w.activePage() == WipeWizard::FinishPage;
            QCOMPARE(w.nextButton->isVisible(), !last);
            QCOMPARE(w.finishButton->isVisible(), last);
            QCOMPARE(w.cancelButton->isVisible(), true);
            QVERIFY(!w.firstPageButton->isVisible() && !w.lastPageButton->isVisible() && !w.helpButton->isVisible());
            QCOMPARE(w.nextButton->isDefault(), !last);
            QCOMPARE(w.finishButton->isDefault(), last);
            if (last) {
                // Finish accepts only with the confirmation typed, so the text is filled in first.
                w.confirmationEdit->setText(QStringLiteral("ERASE ALL"));
                w.finishButton->click();
            } else {
                w.nextButton->click();
            }
        }
        QCOMPARE(visited, route);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(m_boxes.isEmpty());
    }

    void backSkipsDisabledPages()
    {
        WipeWizard w;
        // Mask 2 disables the pattern page, so Next goes from page 0 straight to the finish page
        // and Back jumps over the pattern page.
        configure(w, 2);
        w.show();
        w.nextButton->click();
        QCOMPARE(w.activePage(), int(WipeWizard::FinishPage));
        QVERIFY(w.backButton->isEnabled());
        w.backButton->click();
        QCOMPARE(w.activePage(), int(WipeWizard::FileSystemPage));
        QVERIFY(!w.backButton->isEnabled());
    }

    void disablingTheActivePageMoves()
    {
        WipeWizard w;
        configure(w, 0);
        // Disabling the active page moves forward to the next enabled page.
        w.setPageEnabled(WipeWizard::FileSystemPage, false);
        QCOMPARE(w.activePage(), int(WipeWizard::PatternPage));
        // No enabled page after the last one: the nearest one before it.
        w.setPageEnabled(WipeWizard::FinishPage, false);
        w.setPageEnabled(WipeWizard::FileSystemPage, true);
        // Pattern is active and the finish page is off, so nothing enabled follows and the wizard
        // falls back to page 0.
        w.setPageEnabled(WipeWizard::PatternPage, false);
        QCOMPARE(w.activePage(), int(WipeWizard::FileSystemPage));
    }

    void skippedPageIsGreyOnTheRouteMap()
    {
        WipeWizard w;
        configure(w, 1);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Grabs the top-left area of the wizard that holds the route map.
        const QImage map = w.grab(QRect(0, 0, 153, 120)).toImage();
        // The square in front of each page title.
        const QColor skipped = map.pixelColor(15, 16 + 0 * 30 + 7);
        // The sample points are x 15 with y 23 for page 0 and y 53 for page 1, since rows sit 30
        // pixels apart.
        const QColor shown = map.pixelColor(15, 16 + 1 * 30 + 7);
        QCOMPARE(shown.rgb(), QColor(Qt::white).rgb());
        // The skipped page's square is drawn in the palette's Dark colour and the shown page's
        // square in white.
        QCOMPARE(skipped.rgb(), w.palette().color(QPalette::Dark).rgb());
    }

    void confirmation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        // The comparison ignores case but not blanks, and an accented é does not match E.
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
        WipeWizard w;
        configure(w, 3);
        w.show();
        // Waits until the window is active so that the focus check below means something.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // insert puts the text into the empty box at the cursor, so the box holds exactly typed.
        w.confirmationEdit->insert(typed);
        w.finishButton->click();
        QCOMPARE(w.isVisible(), !accepted);
        if (accepted) {
            QCOMPARE(w.result(), int(QDialog::Accepted));
            QVERIFY(m_boxes.isEmpty());
        } else {
            // A wrong entry raises one box with this text and keeps the wizard on the finish page
            // with the text unchanged and focus back in the box.
            QCOMPARE(m_boxes, QStringList{QStringLiteral("The text entered is not equal!")});
            QCOMPARE(w.activePage(), int(WipeWizard::FinishPage));
            QCOMPARE(w.confirmationEdit->text(), typed);
            QVERIFY(w.confirmationEdit->hasFocus());
        }
    }

    void enterInTheBoxActsAsFinish()
    {
        WipeWizard w;
        configure(w, 3);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClicks(w.confirmationEdit, QStringLiteral("wrong"));
        // Return in the box runs the same check as Finish: a wrong entry raises one box and the
        // wizard stays open.
        QTest::keyClick(w.confirmationEdit, Qt::Key_Return);
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY(w.isVisible());
        w.confirmationEdit->setText(QStringLiteral("erase all"));
        QTest::keyClick(w.confirmationEdit, Qt::Key_Return);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }

    void warningNamesTheDrive()
    {
        WipeWizard w;
        // The caption is fetched at show time: before show the warning leaves the drive out, and
        // after show it appears as given, followed by two blanks.
        w.setDiskCaptionSource([] { return QStringLiteral("BACKUP  (D:)"); });
        QCOMPARE(w.warningLabel->text(), QStringLiteral("ALL DATA ON DRIVE WILL BE DESTROYED"));
        w.show();
        QCOMPARE(w.warningLabel->text(), QStringLiteral("ALL DATA ON DRIVE BACKUP  (D:)  WILL BE DESTROYED"));
    }

    void defaultsAndFocus()
    {
        WipeWizard w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Wiping Disk"));
        // The defaults before anything is loaded are NTFS, quick format on and method 0.
        QCOMPARE(w.fileSystemText(), QStringLiteral("NTFS"));
        QVERIFY(w.quickFormat());
        QCOMPARE(w.eraseMethod(), 0);
        QCOMPARE(w.eraseMethodText(), QStringLiteral("One Pass Zeros (quick)"));
        QCOMPARE(w.confirmationEdit->text(), QString());
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Initial focus is on the quick format box.
        QVERIFY(w.quickFormatCheck->hasFocus());
    }

    void cancelStillStoresTheChoices()
    {
        {
            WipeWizard w;
            w.show();
            // The third radio button; it is stored below as index 2 and read back as FAT32.
            w.fileSystemBox->findChildren<QRadioButton *>().at(2)->click();
            w.nextButton->click();
            w.methodBox->findChildren<QRadioButton *>().at(3)->click();
            w.quickFormatCheck->setChecked(false);
            // Cancel rejects but still writes the choices, with the tick stored as TRUE/FALSE
            // text.
            w.cancelButton->click();
            QCOMPARE(w.result(), int(QDialog::Rejected));
        }
        QCOMPARE(stored(QStringLiteral("FileSystem_ItemIndex")).toString(), QStringLiteral("2"));
        QCOMPARE(stored(QStringLiteral("OptQuickFmt_Checked")).toString(), QStringLiteral("FALSE"));
        QCOMPARE(stored(QStringLiteral("cmbAlg_ItemIndex")).toString(), QStringLiteral("3"));
        // A new wizard shows the stored choices, index 3 giving the British HMG IS5 method.
        WipeWizard next;
        next.show();
        QCOMPARE(next.fileSystemText(), QStringLiteral("FAT32"));
        QCOMPARE(next.eraseMethod(), 3);
        QCOMPARE(next.eraseMethodText(), QStringLiteral("British HMG IS5 (3 passes - slow)"));
        QVERIFY(!next.quickFormat());
    }

    void escapeCancelsAndStores()
    {
        WipeWizard w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Escape rejects and stores the choices even when they are unchanged, hence index 0.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(stored(QStringLiteral("FileSystem_ItemIndex")).toString(), QStringLiteral("0"));

        // The window's close box cancels as well, and stores.
        WipeWizard again;
        again.show();
        again.fileSystemBox->findChildren<QRadioButton *>().at(1)->click();
        // close returns true, so the close event was not refused.
        QVERIFY(again.close());
        QCOMPARE(again.result(), int(QDialog::Rejected));
        QCOMPARE(stored(QStringLiteral("FileSystem_ItemIndex")).toString(), QStringLiteral("1"));
    }

    void neverShownLeavesStoredChoicesAlone()
    {
        {
            QSettings s(m_file, QSettings::IniFormat);
            // Seeds index 2 so the test can see that it is not overwritten.
            s.setValue(QStringLiteral("Software/Oblivo/Options/FileSystem_ItemIndex"), 2);
        }
        {
            WipeWizard w;
            // Mask 7 disables every page, so the wizard is never shown; it keeps NTFS and leaves
            // the stored index alone on destruction, although FormVersion 0 is still written.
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
        // Indexes above the last item clamp to it, so 17 gives exFAT and 99 gives method 6;
        // negative values keep the defaults, and decimal text is parsed, with 1 being FAT.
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
            // Both indexes are seeded before the wizard is built, and the QSettings object is
            // destroyed before the wizard reads the file.
            s.setValue(QStringLiteral("Software/Oblivo/Options/FileSystem_ItemIndex"), fileSystem);
            s.setValue(QStringLiteral("Software/Oblivo/Options/cmbAlg_ItemIndex"), pattern);
        }
        WipeWizard w;
        w.show();
        QTEST(w.fileSystemText(), "fileSystemText");
        QTEST(w.eraseMethod(), "method");
    }
};

// Creates the application object and runs each private slot above as a test between init and
// cleanup.
QTEST_MAIN(TestWizard)
#include "test_wizard.moc"
