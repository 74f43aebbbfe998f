/*
 * Runs one wipe or fill from the pin check to the report. run() refuses a letter that no longer
 * names the pinned volume, sets up the job plan, then either calls startFill() directly or runs
 * the formatter, whose startWiper callback calls startFill() once the format succeeds. startFill()
 * checks the live volume again and starts a FreeSpaceWiper thread; its finished signal leads to
 * fillEnded(), which may start a read-back thread that ends in verificationEnded(). Every ending
 * goes through end(), which records the outcome, closes the job display, writes the report when
 * asked and emits finished(). During the read-back, m_stopWatch polls the display every 200 ms and
 * sets the atomic m_verifyStop, which the read-back thread reads.
 */
#include "workflow/wipe_job.h"

#include "engine/stopwatch.h"
#include "engine/wipe_display.h"
#include "report/device_facts.h"
#include "platform/device_cache.h"
#include "platform/volume_refusal.h"
#include "workflow/free_space_verification.h"
#include "workflow/replace_all.h"
#include "workflow/worker_priority.h"

#include <QLocale>

namespace oblivo {

// Only ASCII a-z are shifted up by 32, and nothing is trimmed: "erase all" passes, but " ERASE
// ALL" and "ERASE  ALL" fail, and non-ASCII letters stay as typed.
bool isEraseConfirmation(const QString &typed)
{
    QString text = typed;
    for (QChar &c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return text == QLatin1String("ERASE ALL");
}

QString probedTypeOf(const QString &fileSystem)
{
    if (fileSystem.compare(QLatin1String("NTFS"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("ntfs");
    if (fileSystem.compare(QLatin1String("exFAT"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("exfat");
    // Every other name, including "FAT", "FAT32" and unknown ones, is taken as vfat.
    return QStringLiteral("vfat");
}

// m_display and the driver are both bound to m_jobDisplay. This works only because m_jobDisplay is
// declared first in the class and so is constructed before them.
WipeJob::WipeJob(WipeDisplay &display, QObject *parent)
    : QObject(parent), m_jobDisplay(display), m_display(m_jobDisplay), m_driver(m_jobDisplay)
{
    // Stop (window) or Ctrl+C (command line) reaches the read-back through the display.
    connect(&m_stopWatch, &QTimer::timeout, this, [this] {
        // The timer only runs while a read-back is going on, so a stop request reaches the
        // read-back thread within about 200 ms.
        if (m_display.stopRequested())
            m_verifyStop = true;
    });
}

WipeJob::~WipeJob()
{
    // Raise the stop flag and wait for the read-back thread to return before the unique_ptr
    // destroys a QThread that may still be running.
    if (m_verifyThread) {
        m_verifyStop = true;
        m_verifyThread->wait();
    }
    // The worker is waited for before it is deleted, because deleting a running QThread is not
    // allowed. m_worker is a QPointer, so it is null if the worker is already gone.
    if (m_worker) {
        m_worker->wait();
        delete m_worker.data();
    }
}

void WipeJob::setTrayHint(std::function<void(const QString &)> hint)
{
    if (!hint) {
        m_driver.trayHint = nullptr;
        return;
    }
    // Each formatter status gets the whole job's percentage in front of it. For example, at 40
    // percent the status " Writing " becomes "40% completed. Writing".
    m_driver.trayHint = [this, hint = std::move(hint)](const QString &status) {
        hint(QStringLiteral("%1% completed. ").arg(m_jobDisplay.figures().percent()) + status.trimmed());
    };
}

void WipeJob::showIdleToolbar()
{
    m_display.setStopVisible(false);
    m_display.setStartWipeVisible(true);
    m_display.setStartWipeEnabled(true);
    m_display.setVerifyEnabled(true);
    m_display.setRefreshEnabled(true);
    m_display.setOptionsEnabled(true);
}

// Unlike the idle toolbar, this leaves the Start button's enabled state alone and only hides it.
void WipeJob::showBusyToolbar()
{
    m_display.setStartWipeVisible(false);
    m_display.setStopVisible(true);
    m_display.setVerifyEnabled(false);
    m_display.setRefreshEnabled(false);
    m_display.setOptionsEnabled(false);
}

void WipeJob::end(Outcome outcome, const QString &failure)
{
    m_outcome = outcome;
    m_failure = failure;
    m_jobDisplay.end(outcome == Outcome::Completed);
    // A refused job wrote nothing, so it leaves no report. Every other outcome writes one when a
    // report path is set.
    if (outcome != Outcome::Refused && !m_request.reportPath.isEmpty())
        writeReport();
    emit finished();
}

void WipeJob::run(const WipeRequest &request)
{
    // A worker left from an earlier run is waited for and deleted before any state is reset.
    if (m_worker) {
        m_worker->wait();
        delete m_worker.data();
    }
    m_request = request;
    m_outcome = Outcome::Running;
    m_failure.clear();
    m_formatted = false;
    m_formattedVolume = Volume();
    m_reportWritten = false;
    m_verification = ReportVerification();
    m_report = newReport(request.format ? WipeReport::Operation::Wipe : WipeReport::Operation::Fill);
    const PinnedVolume &pin = request.volume;

    // The letter must still name the volume that was confirmed, and it must be one we may wipe.
    const VolumeTable table = VolumeTable::live();
    const Volume *now = table.byLetter(pin.letter);
    // *now is dereferenced below only when mismatch() found nothing to refuse.
    QString refusal = pin.mismatch(now);
    if (refusal.isEmpty() && request.format) {
        const QString reason = refusalReason(*now, table, liveRefusalSources());
        if (!reason.isEmpty())
            refusal = QStringLiteral("Drive %1: cannot be wiped: %2.").arg(pin.letter).arg(reason);
    }
    if (!refusal.isEmpty()) {
        m_display.addTaskLine(refusal, 1);
        m_display.setStatusLine(QStringLiteral("  ") + refusal);
        end(Outcome::Refused, refusal);
        return;
    }

    m_display.wipeWatch().reset();
    m_display.wipeWatch().start();
    JobProgress::Plan plan;
    plan.format = request.format;
    // A quick format and a fill alone add no formatting bytes to the plan. A full format counts
    // the whole device size.
    plan.formatBytes = request.quick || !request.format ? 0 : pin.deviceSize;
    plan.freeBytes = pin.deviceSize; // nearly all of a fresh volume is free
    // A method index out of range falls back to method 0, as startFill() does.
    plan.passes = PassCount(request.method >= 0 && request.method < kEraseMethodCount ? request.method : 0);
    // The read-back is planned only when the method has a last-pass byte to compare against.
    // startVerification() checks this again with the real seed.
    plan.verify = request.verify && LastPassByte(request.method, 0).has_value();
    m_jobDisplay.begin(plan);
    m_display.setVerifyEnabled(false);
    m_display.setRefreshEnabled(false);
    m_display.setOptionsEnabled(false);

    // The drive keeps its own label unless the user set one; a drive without one stays so.
    QString label = !request.label.isEmpty() ? request.label : QLocale().toUpper(pin.label);
    label = replaceAll(label, QStringLiteral(" "), QString());

    m_display.setStartWipeEnabled(false);
    m_display.setProgressPosition(0);
    m_display.setProgressMaximum(100);
    m_display.setStartWipeVisible(false);
    m_display.setStopVisible(true);

    if (!request.format) {
        startFill();
        return;
    }

    const QString currentLabel = QLocale().toUpper(pin.label);
    m_driver.labelOf = [currentLabel](QChar) { return currentLabel; };
    m_driver.newLabel = label;
    m_driver.fileSystemText = [fs = request.fileSystem] { return fs; };
    m_driver.quickFormat = [quick = request.quick] { return quick; };
    m_driver.extraArguments = pin.formatterArguments();
    m_driver.expectedDevice = pin.device;
    m_driver.startWiper = [this] { startFill(); };
    m_driver.formatEnded = false;
    m_driver.formatStopped = false;
    // runFormat() blocks until the formatter has ended. On success its startWiper callback has
    // already called startFill() by the time it returns.
    m_driver.runFormat(pin.letter);
    m_display.setStartWipeEnabled(true);

    // The job is still Running without a worker only when the format never reached startFill(). If
    // startFill() ran and refused, it already ended the job, so the outcome is no longer Running.
    if (m_outcome == Outcome::Running && !m_worker) {
        m_display.wipeWatch().stop();
        end(m_driver.formatStopped ? Outcome::formatStopped : Outcome::FormatFailed,
            m_driver.formatStopped ? QStringLiteral("Formatting stopped.") : QStringLiteral("Can not format."));
    }
}

void WipeJob::stopFormat()
{
    if (m_driver.formatterRunning()) {
        // The flag is set before terminate(), so run() reports formatStopped rather than
        // FormatFailed.
        m_driver.formatStopped = true;
        m_driver.formatProcess.terminate();
    }
}

void WipeJob::startFill()
{
    const PinnedVolume &pin = m_request.volume;
    const VolumeTable table = VolumeTable::live();
    // The volume is found by its device, and a different device number means another volume now
    // uses that device name, so it is dropped.
    const Volume *volume = table.byDevice(pin.device);
    if (volume && volume->deviceNumber != pin.deviceNumber)
        volume = nullptr;
    // A fill alone must find the very volume that was pinned, mounted where it was.
    if (!m_request.format) {
        if (const QString refusal = pin.mismatch(volume); !refusal.isEmpty()) {
            m_display.addTaskLine(refusal, 1);
            m_display.setStatusLine(QStringLiteral("  ") + refusal);
            showIdleToolbar();
            m_display.wipeWatch().stop();
            end(Outcome::Refused, refusal);
            return;
        }
    }
    // After a format, a null volume or an empty mount point both end the job here. No fill is
    // attempted on a path that is not this volume's mount.
    if (!volume || volume->mountPoint.isEmpty()) {
        // Formatted, but not mounted again (no driver for the new file system here):
        // there is no file system to fill, and no path must stand in for it.
        const QString text = QStringLiteral("The formatted drive is not mounted; its free space cannot be filled.");
        m_display.addTaskLine(text, 1);
        m_display.setStatusLine(QStringLiteral("  Formatted, but not mounted: free space not overwritten."));
        showIdleToolbar();
        m_display.wipeWatch().stop();
        end(Outcome::NotMounted, text);
        return;
    }
    // The formatter said it succeeded: the volume must now carry the new file system.
    if (m_request.format && (volume->fsName != probedTypeOf(m_request.fileSystem) || (!pin.uuid.isEmpty() && volume->uuid == pin.uuid))) {
        m_display.addTaskLine(QStringLiteral("The drive does not carry a new %1 file system.").arg(m_request.fileSystem), 1);
        m_display.addTaskLine(QStringLiteral("Can not format."), 1);
        m_display.setStatusLine(QStringLiteral("  Can not format."));
        showIdleToolbar();
        m_display.wipeWatch().stop();
        end(Outcome::FormatFailed, QStringLiteral("Can not format."));
        return;
    }

    // The fill is pinned too: to the volume just formatted, by the device of its root.
    m_formatted = m_request.format;
    m_formattedVolume = *volume;
    WipeTarget target = WipeTarget::fromVolume(*volume);
    // The target's device number is the one of the mount's root, so the fill is tied to this exact
    // mount.
    target.deviceNumber = volume->mountDeviceNumber;
    target.identityText = PinnedVolume::of(*volume).shortText();
    int method = m_request.method;
    if (method < 0 || method >= kEraseMethodCount)
        method = 0;
    auto *worker = new FreeSpaceWiper(m_display, target, method, m_request.methodCaption);
    // A negative m_restorePauseMs (the default, -1) keeps the worker's own pause.
    if (m_restorePauseMs >= 0)
        worker->setRestorePauseMs(m_restorePauseMs);
    if (m_fileOps)
        worker->setFileOps(*m_fileOps);
    // What each pass sent to the device goes into the report.
    if (!m_request.reportPath.isEmpty() && deviceBytesWritten(volume->device))
        worker->setDeviceWriteCounter([device = volume->device] { return deviceBytesWritten(device).value_or(-1); });
    worker->setDeviceFlush(deviceCacheFlush(volume->fsType, volume->device));
    const WorkerPriority priority = workerPriorityFor(m_request.priorityItem);
    // Runs in the worker's own thread before its body.
    connect(worker, &QThread::started, worker, [priority] { applyWorkerPriority(priority); }, Qt::DirectConnection);
    connect(worker, &QThread::finished, this, &WipeJob::fillEnded);
    m_worker = worker;
    // The job display is attached before start(), so it sees the fill from its first progress.
    m_jobDisplay.followFill(worker);
    worker->start();
}

void WipeJob::fillEnded()
{
    m_jobDisplay.fillEnded(m_worker->outcome() == FreeSpaceWiper::Outcome::Completed);
    switch (m_worker->outcome()) {
    case FreeSpaceWiper::Outcome::Completed:
        // This follows the request, not plan.verify. startVerification() ends the job as Completed
        // when the method has no readable last pass.
        if (m_request.verify)
            startVerification();
        else
            end(Outcome::Completed);
        break;
    case FreeSpaceWiper::Outcome::Cancelled:
        end(Outcome::Stopped, QStringLiteral("Stopped."));
        break;
    default:
        end(Outcome::Failed, m_worker->failureText());
        break;
    }
}

void WipeJob::startVerification()
{
    // The expected byte is taken with the fill's real random seed, since a random last pass
    // depends on it.
    const std::optional<uint8_t> expected = LastPassByte(m_request.method, m_worker->randomSeed());
    if (!expected) {
        m_display.addTaskLine(QStringLiteral("The last pass of this method cannot be read back."), 1);
        end(Outcome::Completed);
        return;
    }
    m_verifying = true;
    showBusyToolbar();
    m_display.setWipeRunning(true);
    m_display.wipeWatch().start();
    m_display.addTaskLine(QStringLiteral("Verifying: every unallocated cluster of %1:\\ is read back.").arg(m_request.volume.letter), 0);
    m_display.setStatusLine(QStringLiteral("  Verifying..."));
    m_display.setProgressMaximum(100);
    m_display.setProgressPosition(0);
    m_verifyStop = false;
    m_stopWatch.start(200);
    // These are copies, so the read-back thread never touches m_formattedVolume.
    const QString device = m_formattedVolume.device, mountPoint = m_formattedVolume.mountPoint;
    const uint8_t byte = *expected;
    // The progress lambda runs in the read-back thread and queues each update to the job's thread.
    // The QPointer drops updates after the job is destroyed, and the m_verifying check drops
    // updates that arrive after verificationEnded().
    QPointer<WipeJob> self(this);
    m_jobDisplay.showVerification(0, 1);
    auto progress = [self](int64_t done, int64_t total) {
        QMetaObject::invokeMethod(self, [self, done, total] {
            if (!self || !self->m_verifying)
                return;
            self->m_jobDisplay.showVerification(done, total);
        }, Qt::QueuedConnection);
    };
    // m_verification is written only by this thread and read only in verificationEnded(), after
    // the thread has finished.
    m_verifyThread.reset(QThread::create([this, device, mountPoint, byte, progress] {
        m_verification = verifyFreeSpace(device, mountPoint, byte, progress, &m_verifyStop);
    }));
    connect(m_verifyThread.get(), &QThread::finished, this, &WipeJob::verificationEnded);
    m_verifyThread->start();
}

void WipeJob::verificationEnded()
{
    // Waiting makes sure the thread body has returned before m_verification is read.
    m_verifyThread->wait();
    m_verifying = false;
    m_stopWatch.stop();
    m_display.setWipeRunning(false);
    m_display.wipeWatch().stop();
    showIdleToolbar();
    const ReportVerification &v = m_verification;
    const QLocale locale;
    if (v.status == QLatin1String("stopped")) {
        m_display.addTaskLine(QStringLiteral("Verification stopped."), 1);
        m_display.setStatusLine(QStringLiteral("  Verification stopped."));
        end(Outcome::Stopped, QStringLiteral("Verification stopped."));
        return;
    }
    // Any status other than "stopped" or "done" counts as a failed read-back and uses the error
    // text.
    if (v.status != QLatin1String("done")) {
        const QString text = QStringLiteral("Verification failed: %1.").arg(v.error);
        m_display.addTaskLine(text, 1);
        m_display.setStatusLine(QStringLiteral("  Verification failed."));
        end(Outcome::VerifyFailed, text);
        return;
    }
    if (v.passed) {
        // Coverage is shown with two decimals, for example "12,000 of 12,000 unallocated clusters
        // hold the last pass (100.00 %)".
        m_display.addTaskLine(QStringLiteral("Verified: %1 of %2 unallocated clusters hold the last pass (%3 %).")
                                  .arg(locale.toString(v.clustersMatching), locale.toString(v.unallocatedClusters),
                                       locale.toString(v.coverage, 'f', 2)),
                              0);
        m_display.setStatusLine(QStringLiteral("  Completed and verified."));
        end(Outcome::Completed);
        return;
    }
    // Unreadable clusters count as not holding the last pass, together with mismatching ones.
    const QString text = QStringLiteral("Verification: %1 of %2 unallocated clusters do not hold the last pass.")
                             .arg(locale.toString(v.mismatchingClusters + v.unreadableClusters),
                                  locale.toString(v.unallocatedClusters));
    m_display.addTaskLine(text, 1);
    // Only the first ten mismatch ranges are listed. A range starting at 100 with a count of 3
    // reads "Clusters 100-102".
    for (qsizetype i = 0; i < v.mismatches.size() && i < 10; ++i) {
        const ReportMismatch &m = v.mismatches[i];
        m_display.addClusterTaskLine(m.count > 1 ? QStringLiteral("Clusters %1-%2 do not hold %3.").arg(m.first).arg(m.first + m.count - 1).arg(v.expected)
                                                 : QStringLiteral("Cluster %1 does not hold %2.").arg(m.first).arg(v.expected),
                                     1, m_request.volume.letter, m.first);
    }
    m_display.setStatusLine(QStringLiteral("  Verification found clusters that were not overwritten."));
    end(Outcome::VerifyFailed, text);
}

} // namespace oblivo
