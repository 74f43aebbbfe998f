// The whole wipe through the real main window, offscreen and as root: real volumes on
// loop devices, the real formatter and the real fill worker; the questions are answered
// through the Ask seam.
#include "ui/ask.h"
#include "app/main_window.h"
#include "app/wipe_workflow.h"
#include "workflow/worker_priority.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/wizard.h"
#include "platform/linux/blkid_probe.h"
#include "platform/user_registry.h"
#include "platform/volume_table.h"
#include "support/program_run.h"
#include "support/planted_files.h"
#include "support/scratch_volume.h"
#include "window_rig.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <sys/resource.h>

using namespace oblivo;
using namespace oblivo::test;

// Registering ScratchFs with Qt's meta-type system lets it be a QTest data column
// (addColumn<ScratchFs>) and be read back with QFETCH.
Q_DECLARE_METATYPE(oblivo::test::ScratchFs)

namespace {

// A whole image's digest, once the kernel has written everything out.

QRadioButton *radioNamed(QWidget *group, const QString &startsWith)
{
    // Returns the first radio button, in findChildren order, whose caption begins with startsWith,
    // so "FAT32" also matches a longer caption; if two captions share the prefix, whichever is
    // found first wins.
    for (QRadioButton *b : group->findChildren<QRadioButton *>())
        if (b->text().startsWith(startsWith))
            return b;
    // No match gives null, which clickIndicator turns into false, so a missing choice fails the
    // caller's "chosen" check instead of crashing.
    return nullptr;
}

// On the indicator: the button is wider than its text. Returns the new checked state.
bool clickIndicator(QAbstractButton *button)
{
    // A null button, as from radioNamed finding nothing, reports unchecked rather than being
    // dereferenced.
    if (!button)
        return false;
    // The point is 6 pixels from the left edge and halfway down, e.g. (6, 12) on a 24-pixel-high
    // button, instead of QTest's default of the button's centre.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    // A radio button that was already checked still reports true here; a checkbox reports its
    // state after the toggle.
    return button->isChecked();
}

// Runs step once the modal wizard is on screen (its choices are loaded when it shows).
void whenShown(WipeWizard *wizard, std::function<void()> step)
{
    // Parented to the wizard, the timer is deleted with the dialog even if the step never ran.
    auto *poll = new QTimer(wizard);
    // The wizard is the connection's context, so the lambda cannot run after the wizard is gone;
    // until the dialog is visible each tick does nothing and the timer keeps polling.
    QObject::connect(poll, &QTimer::timeout, wizard, [wizard, poll, step] {
        if (!wizard->isVisible())
            return;
        // Stopping before step() means the step runs once only, even though the step itself clicks
        // buttons and so processes events while the timer is still live.
        poll->stop();
        step();
    });
    poll->start(10);
}

// Between writing and deleting, and again after deleting, the volume is unmounted and remounted so
// the file system's changes reach the image before it is scanned raw. Any QVERIFY here returns
// only from this helper, so the caller has to check QTest::currentTestFailed afterwards.
void plantAndDelete(ScratchVolume &v, const PlantedFiles &planted)
{
    QVERIFY(planted.write(v.mountPoint()));
    QVERIFY(v.unmount() && v.mount());
    QVERIFY(planted.remove(v.mountPoint()));
    QVERIFY(v.unmount() && v.mount());
    // Traces must be present after the deletion; otherwise an empty scan after the wipe would
    // prove nothing.
    QVERIFY2(!planted.tracesIn(v.image()).isEmpty(), "the planted files must be on the disk first");
}

} // namespace

class TestWipeWorkflow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void priorityMapping_data();
    void priorityMapping();
    void wipeLeavesNoTrace_data();
    void wipeLeavesNoTrace();
    void endDuringFormatting_data();
    void endDuringFormatting();
    void stopDuringFill();
    void noLabel();
    void fatWipedThroughFuse();
    void volumeSwappedWhileAsking();

private:
    // One temporary registry file shared by every slot, set up in initTestCase and removed with
    // the test object.
    QTemporaryDir m_registry;
};

void TestWipeWorkflow::initTestCase()
{
    // The user registry is pointed at a file in the temporary directory, so choices the dialogs
    // store go there for the whole run.
    setUserRegistryFile(m_registry.filePath(QStringLiteral("registry.conf")));
}

void TestWipeWorkflow::priorityMapping_data()
{
    // item is the index given to workerPriorityFor, priority the expected WorkerPriority, nice the
    // expected nice value and idle whether the SCHED_IDLE policy is expected.
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("priority");
    QTest::addColumn<int>("nice");
    QTest::addColumn<bool>("idle");
    QTest::newRow("Idle") << 0 << int(PriorityIdle) << 19 << true;
    // Items 1 and 2 are crossed as the row names say: 1 gives below-normal with nice 5, 2 gives
    // lowest with nice 10.
    QTest::newRow("Lowest runs below normal") << 1 << int(PriorityBelowNormal) << 5 << false;
    QTest::newRow("Lower runs lowest") << 2 << int(PriorityLowest) << 10 << false;
    QTest::newRow("Normal") << 3 << int(PriorityNormal) << 0 << false;
    QTest::newRow("Higher") << 4 << int(PriorityAboveNormal) << -5 << false;
    QTest::newRow("Highest") << 5 << int(PriorityHighest) << -10 << false;
    // An index of -1 falls back to the same result as item 1.
    QTest::newRow("no item") << -1 << int(PriorityBelowNormal) << 5 << false;
}

void TestWipeWorkflow::priorityMapping()
{
    QFETCH(int, item);
    QFETCH(int, priority);
    QFETCH(int, nice);
    QFETCH(bool, idle);
    const WorkerPriority p = workerPriorityFor(item);
    QCOMPARE(int(p), priority);
    QCOMPARE(niceValueFor(p), nice);
    // Negative nice values are applied only with root; otherwise the row checks just the mapping
    // above.
    if (nice < 0 && ::geteuid() != 0)
        return; // raising needs root
    // Applied in a thread of its own, it changes that thread and not the process.
    int seenNice = 99, seenPolicy = -1;
    const int before = ::getpriority(PRIO_PROCESS, 0);
    // The lambda captures by reference, which is only sound because the thread is waited for and
    // deleted before those locals are read. gettid() names this thread alone, and
    // sched_getscheduler(0) reads the calling thread's policy.
    QThread *t = QThread::create([&] {
        QVERIFY(applyWorkerPriority(p));
        seenNice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
        seenPolicy = ::sched_getscheduler(0);
    });
    t->start();
    t->wait();
    delete t;
    QCOMPARE(seenNice, nice);
    QCOMPARE(seenPolicy, idle ? SCHED_IDLE : SCHED_OTHER);
    // The main thread's nice value must still be what it was, showing applyWorkerPriority changed
    // only its own thread.
    QCOMPARE(::getpriority(PRIO_PROCESS, 0), before);
}

void TestWipeWorkflow::wipeLeavesNoTrace_data()
{
    // Each row gives the starting file system, the image size in bytes, the wizard's choices and
    // the type blkid must report afterwards.
    QTest::addColumn<ScratchFs>("from");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("wizardFs");      // empty: all wizard pages skipped
    QTest::addColumn<QString>("wizardPattern");
    QTest::addColumn<QString>("blkidType");
    // 256 << 20 is 256 MiB for the NTFS row and 32 << 20 is 32 MiB for exFAT; the wizard choices
    // are matched by caption prefix through radioNamed.
    QTest::newRow("ntfs, pages skipped") << ScratchFs::Ntfs << (256 << 20) << "" << "" << "ntfs";
    QTest::newRow("exfat, wizard, method 3") << ScratchFs::Exfat << (32 << 20) << "exFAT" << "British HMG IS5"
                                             << "exfat";
}

void TestWipeWorkflow::wipeLeavesNoTrace()
{
    QFETCH(ScratchFs, from);
    QFETCH(int, size);
    QFETCH(QString, wizardFs);
    QFETCH(QString, wizardPattern);
    QFETCH(QString, blkidType);
    ScratchOptions o;
    o.fs = from;
    o.size = size;
    o.label = QStringLiteral("MY DATA");
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume v(o);
    QVERIFY2(v.ok(), qPrintable(v.error()));
    const PlantedFiles planted{QStringLiteral("Zx9Gone")};
    plantAndDelete(v, planted);
    // plantAndDelete's checks return only from the helper, so a failure there has to end the test
    // here.
    if (QTest::currentTestFailed())
        return;

    // A second drive that the user selects while the format runs: the fill must still
    // go to the drive being formatted.
    ScratchOptions decoyOptions;
    decoyOptions.fs = ScratchFs::Ext4;
    decoyOptions.size = 16 << 20;
    decoyOptions.label = QStringLiteral("DECOY");
    ScratchVolume decoy(decoyOptions);
    QVERIFY2(decoy.ok(), qPrintable(decoy.error()));
    Rig rig(v);
    rig.settings.volumeLabelEdit->clear(); // the label comes from the drive: "MY DATA"
    // Caption and letter are taken before the wipe, so they still name the volume under test after
    // moveSelection moves the selection to the decoy.
    const QString caption = rig.window.diskCaption();
    const QChar letter = rig.window.selectedDrive();
    QTimer moveSelection;
    // Every 5 ms; on the first tick whose status line shows formatting, the selection moves to the
    // DECOY row and the timer stops, so the move happens once, mid-format.
    connect(&moveSelection, &QTimer::timeout, this, [&] {
        if (!rig.window.statusLine().startsWith(QLatin1String("  Formatting...")))
            return;
        moveSelection.stop();
        for (int row = 0; row < rig.window.driveListWidget->count(); ++row)
            if (rig.window.driveListWidget->item(row)->text().startsWith(QLatin1String("DECOY")))
                rig.window.driveListWidget->setCurrentRow(row);
    });
    moveSelection.start(5);
    QVERIFY(caption.contains(QLatin1String("MY DATA")));
    bool wizardSeen = false, chosen = false;
    // An empty wizardFs skips all three wizard pages; otherwise every page is shown and driven by
    // the wizardShown handler.
    if (wizardFs.isEmpty()) {
        rig.skipPages(true, true, true);
    } else {
        rig.skipPages(false, false, false);
        connect(rig.flow, &WipeWorkflow::wizardShown, this, [&](WipeWizard *wizard) {
            // File system page, Next, method page, Next, then the typed confirmation and Finish;
            // chosen stays true only if both radio clicks leave their buttons checked.
            whenShown(wizard, [&, wizard] {
                wizardSeen = true;
                chosen = clickIndicator(radioNamed(wizard->fileSystemBox, wizardFs));
                QTest::mouseClick(wizard->nextButton, Qt::LeftButton);
                chosen = clickIndicator(radioNamed(wizard->methodBox, wizardPattern)) && chosen;
                QTest::mouseClick(wizard->nextButton, Qt::LeftButton);
                QTest::keyClicks(wizard->confirmationEdit, QStringLiteral("ERASE ALL"));
                QTest::mouseClick(wizard->finishButton, Qt::LeftButton);
            });
        });
    }
    // The click returns only after the modal wizard and question have been answered, so wizardSeen
    // and chosen can be checked at once; the fill carries on and is awaited for up to 600000 ms,
    // ten minutes.
    QTest::mouseClick(rig.window.wipeButton, Qt::LeftButton);
    QCOMPARE(wizardSeen, !wizardFs.isEmpty());
    QCOMPARE(chosen, !wizardFs.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(rig.flow->job().outcome() != WipeJob::Outcome::Running, 600000);
    // A timer no longer running shows formatting was seen and the decoy selected; together with
    // the letter check below, this shows the selection had really moved while the wipe still
    // completed.
    QVERIFY(!moveSelection.isActive());
    QVERIFY(rig.window.selectedDrive() != letter);
    // Read back as on by default: every free cluster holds the last pass, a random one too.
    QVERIFY2(rig.flow->job().outcome() == WipeJob::Outcome::Completed, qPrintable(rig.log().join('\n')));
    QVERIFY2(!rig.log().filter(QStringLiteral("(100.00 %)")).isEmpty(), qPrintable(rig.log().join('\n')));

    // value(0) yields an empty string when nothing was asked, so the comparison fails cleanly
    // instead of reading past the end.
    QCOMPARE(rig.asked.value(0), QStringLiteral("Are you sure to format and secure erase drive ") + caption + "?");
    const QStringList log = rig.log();
    QVERIFY2(log.contains(QStringLiteral("Prepare to Format...")), qPrintable(log.join('\n')));
    QVERIFY2(log.contains(QStringLiteral("Format complete.")), qPrintable(log.join('\n')));
    QVERIFY2(log.contains(QStringLiteral("Completed.")), qPrintable(log.join('\n')));
    // With letter E, for instance, the filter looks for "Start erasing disk E:\", naming the drive
    // captured before the selection moved.
    QVERIFY2(!log.filter(QStringLiteral("Start erasing disk %1:\\").arg(letter)).isEmpty(), qPrintable(log.join('\n')));
    if (!wizardPattern.isEmpty())
        QVERIFY2(!log.filter(wizardPattern).isEmpty(), qPrintable(log.join('\n')));
    QVERIFY(rig.idle());

    const auto probe = linux_platform::probeBlockDevice(v.device().toStdString());
    QCOMPARE(QString::fromStdString(probe.type), blkidType);
    // The probed label must be "MYDATA", the label "MY DATA" without its space.
    QCOMPARE(QString::fromStdString(probe.label), QStringLiteral("MYDATA"));
    QVERIFY(!QDir(v.mountPoint() + QStringLiteral("/$oblivo")).exists());
    // The raw image is scanned only after unmounting, so nothing the mount still holds can land in
    // it during the scan.
    QVERIFY(v.unmount());
    const QStringList traces = planted.tracesIn(v.image());
    QVERIFY2(traces.isEmpty(), qPrintable(traces.join(QStringLiteral(", "))));
}

void TestWipeWorkflow::endDuringFormatting_data()
{
    QTest::addColumn<bool>("close");
    QTest::newRow("Stop") << false;
    QTest::newRow("Close") << true;
}

void TestWipeWorkflow::endDuringFormatting()
{
    QFETCH(bool, close);
    ScratchOptions o;
    o.fs = ScratchFs::Ntfs;
    o.size = 256 << 20;
    o.label = QStringLiteral("OLD");
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume v(o);
    QVERIFY2(v.ok(), qPrintable(v.error()));
    Rig rig(v);
    // A full format (quick format unticked in the wizard) runs long enough to be ended.
    rig.skipPages(false, true, true);
    QString fileSystem;
    connect(rig.flow, &WipeWorkflow::wizardShown, this, [&](WipeWizard *wizard) {
        // The file system shown in the wizard is kept for the probe afterwards, compared through
        // probedTypeOf.
        whenShown(wizard, [wizard, &fileSystem] {
            fileSystem = wizard->fileSystemText();
            if (wizard->quickFormatCheck->isChecked()) // the stored choice is loaded on show
                clickIndicator(wizard->quickFormatCheck);
            QTest::mouseClick(wizard->nextButton, Qt::LeftButton);
        });
    });
    QTimer watch;
    bool ended = false;
    // The first tick whose status line shows formatting presses Close or Stop; ended keeps it to
    // one press.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (ended || !rig.window.statusLine().startsWith(QLatin1String("  Formatting...")))
            return;
        ended = true;
        QTest::mouseClick(close ? rig.window.closeButton : rig.window.stopButton, Qt::LeftButton);
    });
    watch.start(5);
    QTest::mouseClick(rig.window.wipeButton, Qt::LeftButton);
    watch.stop();
    // "Formatting 256 MB" in the log shows the full format ran, which is what gives the watch time
    // to end it.
    QVERIFY2(rig.log().contains(QStringLiteral("Formatting 256 MB")), qPrintable(rig.log().join(QLatin1Char('\n')))); // not the quick format
    QVERIFY(ended);
    // The formatter may still be exiting when the click returns, so this waits for it.
    QTRY_VERIFY(!rig.flow->driver().formatterRunning());
    const QStringList log = rig.log();
    QVERIFY2(log.contains(QStringLiteral("Formatting stopped.")), qPrintable(log.join('\n')));
    QVERIFY(!log.contains(QStringLiteral("Format complete.")));
    QCOMPARE(rig.window.statusLine(), QStringLiteral("  Formatting stopped."));
    // No worker means the fill was never started.
    QVERIFY(!rig.flow->worker());
    // Stopped halfway through clearing, the drive is not left unusable: it has an empty
    // file system of the kind asked for, mounted where it was, and the log says so.
    QVERIFY2(log.join('\n').contains(QLatin1String("gets an empty file system so that it stays usable")),
             qPrintable(log.join('\n')));
    QCOMPARE(QString::fromStdString(linux_platform::probeBlockDevice(v.device().toStdString()).type),
             probedTypeOf(fileSystem));
    // Closing leaves the window hidden, while Stop keeps it on screen; only the Stop path is
    // checked for its confirmation question, which the rig answers Yes.
    QCOMPARE(rig.window.isVisible(), !close);
    if (!close) {
        QVERIFY(rig.asked.contains(QStringLiteral("   Are you sure?   ")));
        QVERIFY(rig.idle());
    }
}

void TestWipeWorkflow::stopDuringFill()
{
    ScratchOptions o;
    o.fs = ScratchFs::Ntfs;
    o.size = 256 << 20;
    o.label = QStringLiteral("OLD");
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume v(o);
    QVERIFY2(v.ok(), qPrintable(v.error()));
    Rig rig(v);
    rig.skipPages(true, true, true);
    // Index 2 maps to PriorityLowest, nice 10, as in priorityMapping, a value that differs from
    // the process's own.
    rig.settings.setThreadPriorityIndex(2);
    const int processNice = ::getpriority(PRIO_PROCESS, 0); // the tests may run under nice
    QTest::mouseClick(rig.window.wipeButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(rig.window.wipeRunning(), 60000);

    // The close box is refused while the fill runs; the checks are made after the stop,
    // so that a failing one does not leave the worker running.
    const bool refused = !rig.window.close() && rig.window.isVisible();
    const bool working = rig.flow->worker();
    // Sampled while the fill runs: the worker's nice 10 lives on its own thread, so the process
    // value is expected to be unchanged.
    const int niceDuringFill = ::getpriority(PRIO_PROCESS, 0);

    QTest::mouseClick(rig.window.stopButton, Qt::LeftButton);
    QVERIFY(rig.window.stopRequested());
    // The worker must be gone before anything below is checked, and at most 60 seconds are allowed
    // for it.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.flow->worker() && !rig.window.wipeRunning(), 60000);
    QVERIFY(refused);
    QVERIFY(rig.asked.contains(QStringLiteral("Wipe is still running, please stop Wipe process first.")));
    QVERIFY(working);
    QCOMPARE(niceDuringFill, processNice); // the worker's priority is its own
    QVERIFY(rig.idle());
    QVERIFY(!QDir(v.mountPoint() + QStringLiteral("/$oblivo")).exists());
    // With the fill stopped, the same close the window refused earlier is now accepted.
    QVERIFY(rig.window.close());
}

void TestWipeWorkflow::noLabel()
{
    // A drive without a label keeps having none; the passes are read back and the wipe
    // leaves its report, JSON and PDF.
    ScratchOptions o;
    // No label is set in the options, so the drive starts without one.
    o.fs = ScratchFs::Ntfs;
    o.size = 32 << 20;
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume v(o);
    QVERIFY2(v.ok(), qPrintable(v.error()));
    Rig rig(v);
    rig.skipPages(true, true, true);
    rig.settings.volumeLabelEdit->clear();
    // Read-back is switched on, which gives the "Verified: " log line and the "Completed and
    // verified." status.
    rig.settings.verifyCheck->setChecked(true);
    QTest::mouseClick(rig.window.wipeButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(rig.flow->job().outcome() != WipeJob::Outcome::Running, 600000);
    const QStringList log = rig.log();
    QCOMPARE(rig.flow->job().outcome(), WipeJob::Outcome::Completed);
    QVERIFY2(log.join('\n').contains(QLatin1String("Verified: ")), qPrintable(log.join('\n')));
    QVERIFY2(!log.join('\n').contains(QLatin1String("Volume label is")), qPrintable(log.join('\n')));
    QCOMPARE(QString::fromStdString(linux_platform::probeBlockDevice(v.device().toStdString()).label), QString());
    QCOMPARE(rig.window.statusLine(), QStringLiteral("  Completed and verified."));
    // Reports go to the rig's own temporary folder, so exactly one JSON file and one PDF file must
    // come from this wipe.
    const QStringList json = QDir(rig.reports.path()).entryList({QStringLiteral("*.json")});
    const QStringList pdf = QDir(rig.reports.path()).entryList({QStringLiteral("*.pdf")});
    QCOMPARE(json.size(), 1);
    QCOMPARE(pdf.size(), 1);
    QFile report(rig.reports.filePath(json.first()));
    QVERIFY(report.open(QIODevice::ReadOnly));
    QVERIFY(report.readAll().contains("\"Erased\""));
    // QTRY_VERIFY allows the window to settle into its idle state after the wipe has ended.
    QTRY_VERIFY(rig.idle());
}

void TestWipeWorkflow::fatWipedThroughFuse()
{
    // This kernel has no FAT driver: the formatter mounts the new FAT32 volume through
    // FUSE and the wipe fills it. Meanwhile another volume is mounted; it stays as it was.
    ScratchOptions o;
    o.fs = ScratchFs::Exfat;
    o.size = 40 << 20;
    o.label = QStringLiteral("OLD");
    OBLIVO_REQUIRE_SCRATCH(o);
    // The test is skipped, not failed, where the FUSE FAT helper is missing.
    if (QStandardPaths::findExecutable(QStringLiteral("fusefat")).isEmpty())
        QSKIP("fusefat is not installed");
    // The bystander is a copy of the same options, created unmounted, and is mounted only once the
    // wizard shows, so it is mounted throughout the format and fill.
    ScratchOptions bystanderOptions = o;
    bystanderOptions.label = QStringLiteral("BYSTANDER");
    bystanderOptions.mount = false;
    ScratchVolume bystander(bystanderOptions);
    QVERIFY2(bystander.ok(), qPrintable(bystander.error()));
    ScratchVolume v(o);
    QVERIFY2(v.ok(), qPrintable(v.error()));
    Rig rig(v);
    rig.skipPages(false, true, true);
    QByteArray bystanderBefore;
    bool chosen = false;
    connect(rig.flow, &WipeWorkflow::wizardShown, this, [&](WipeWizard *wizard) {
        whenShown(wizard, [&, wizard] {
            QVERIFY(bystander.mount());
            // The digest is taken while mounted, as is the one after the wipe, so both are read in
            // the same state.
            bystanderBefore = imageDigest(bystander.image());
            chosen = clickIndicator(radioNamed(wizard->fileSystemBox, QStringLiteral("FAT32")));
            QTest::mouseClick(wizard->nextButton, Qt::LeftButton);
        });
    });
    QTest::mouseClick(rig.window.wipeButton, Qt::LeftButton);
    QVERIFY(chosen);
    QTRY_VERIFY_WITH_TIMEOUT(rig.flow->job().outcome() != WipeJob::Outcome::Running, 600000);
    const QByteArray bystanderAfter = imageDigest(bystander.image());
    QVERIFY(bystander.unmount());
    QCOMPARE(bystanderAfter, bystanderBefore);
    const QStringList log = rig.log();
    QVERIFY2(log.contains(QStringLiteral("Format complete.")), qPrintable(log.join('\n')));
    // The absence of "not mounted" shows the workflow found the FUSE mount of the new volume.
    QVERIFY2(!log.join('\n').contains(QLatin1String("not mounted")), qPrintable(log.join('\n')));
    QVERIFY2(log.join('\n').contains(QLatin1String("Secure erasing disk")), qPrintable(log.join('\n')));
    QVERIFY2(rig.flow->job().outcome() == WipeJob::Outcome::Completed, qPrintable(log.join('\n')));
    const auto probe = linux_platform::probeBlockDevice(v.device().toStdString());
    // version is checked here, not type: "FAT32" tells the new file system apart from the exFAT it
    // replaced.
    QCOMPARE(QString::fromStdString(probe.version), QStringLiteral("FAT32"));
    QCOMPARE(QString::fromStdString(probe.label), QStringLiteral("OLD")); // its own label, kept
    QTRY_VERIFY(rig.idle());
}

void TestWipeWorkflow::volumeSwappedWhileAsking()
{
    // While "Are you sure...?" is open, the chosen volume goes and another one is mounted
    // in its place: Yes must write nothing to either.
    ScratchOptions o;
    o.fs = ScratchFs::Ext4;
    o.size = 32 << 20;
    o.label = QStringLiteral("VIC");
    // With lazy initialisation off, mkfs writes the inode tables and journal at creation, so the
    // kernel does not keep writing them after mount and the digests stay comparable.
    o.mkfsArgs = {QStringLiteral("-E"), QStringLiteral("lazy_itable_init=0,lazy_journal_init=0")};
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchOptions otherOptions = o;
    otherOptions.label = QStringLiteral("BYSTANDER");
    otherOptions.mount = false;
    ScratchVolume other(otherOptions);
    QVERIFY2(other.ok(), qPrintable(other.error()));
    ScratchVolume chosen(o);
    QVERIFY2(chosen.ok(), qPrintable(chosen.error()));
    Rig rig(chosen);
    rig.skipPages(true, true, true);
    QString details;
    QByteArray otherBefore, chosenBefore;
    // Replaces the rig's handler. At the format question, the chosen volume is unmounted and the
    // other device is mounted at its mount point; setMounted(false) records that this mount is not
    // at the other volume's own mount point, and the umount after the click removes it. Both
    // digests are taken after the swap, just before Yes is returned.
    Ask::setHandler([&](QWidget *, const AskRequest &r) {
        rig.asked << r.text;
        if (r.text.startsWith(QLatin1String("Are you sure to format"))) {
            details = r.informativeText;
            chosen.unmount();
            ScratchVolume::run(QStringLiteral("mount"), {other.device(), chosen.mountPoint()});
            other.setMounted(false);
            otherBefore = imageDigest(other.image());
            chosenBefore = imageDigest(chosen.image());
        }
        // Yes where offered, otherwise Ok, as the rig's own handler does.
        return r.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    QTest::mouseClick(rig.window.wipeButton, Qt::LeftButton);
    // Taken while the other device is still mounted in the chosen volume's place, before the
    // umount below.
    const QByteArray otherAfter = imageDigest(other.image()), chosenAfter = imageDigest(chosen.image());
    ScratchVolume::run(QStringLiteral("umount"), {chosen.mountPoint()});

    // The question named the disk; the answer wrote nothing, and said why.
    QVERIFY2(details.contains(QLatin1String("VIC (EXT4, 32 MB)")) && details.contains(chosen.device()), qPrintable(details));
    const QStringList log = rig.log();
    QVERIFY2(log.join('\n').contains(QLatin1String("is no longer the volume you chose (VIC, 32 MB, ") + chosen.device()),
             qPrintable(log.join('\n')));
    // No "Prepare to Format..." line means the format was never started.
    QVERIFY2(!log.contains(QStringLiteral("Prepare to Format...")), qPrintable(log.join('\n')));
    QVERIFY(rig.window.statusLine().contains(QLatin1String("nothing was written")));
    QCOMPARE(otherAfter, otherBefore);
    QCOMPARE(chosenAfter, chosenBefore);
    QVERIFY(rig.idle());
}

// QTEST_MAIN builds the application object and runs every slot; the .moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestWipeWorkflow)
#include "test_wipe_workflow.moc"
