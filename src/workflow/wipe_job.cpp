#include "workflow/wipe_job.h"

#include "engine/stopwatch.h"
#include "engine/wipe_display.h"
#include "platform/volume_refusal.h"
#include "workflow/spl_str.h"
#include "workflow/worker_priority.h"

#include <QLocale>

namespace oblivo {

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
    return QStringLiteral("vfat");
}

WipeJob::WipeJob(WipeDisplay &display, QObject *parent) : QObject(parent), m_display(display), m_driver(display)
{
}

WipeJob::~WipeJob()
{
    if (m_worker) {
        m_worker->wait();
        delete m_worker.data();
    }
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

void WipeJob::end(Outcome outcome, const QString &failure)
{
    m_outcome = outcome;
    m_failure = failure;
    emit finished();
}

void WipeJob::run(const WipeRequest &request)
{
    if (m_worker) {
        m_worker->wait();
        delete m_worker.data();
    }
    m_request = request;
    m_outcome = Outcome::Running;
    m_failure.clear();
    const PinnedVolume &pin = request.volume;

    // The letter must still name the volume that was confirmed, and it must be one we may wipe.
    const VolumeTable table = VolumeTable::live();
    const Volume *now = table.byLetter(pin.letter);
    QString refusal = pin.mismatch(now);
    if (refusal.isEmpty()) {
        const QString reason = refusalReason(*now, table, liveRefusalSources());
        if (!reason.isEmpty())
            refusal = QStringLiteral("Drive %1: cannot be wiped: %2.").arg(pin.letter).arg(reason);
    }
    if (!refusal.isEmpty()) {
        m_display.AddTaskLine(refusal, 1);
        m_display.setStatusLine(QStringLiteral("  ") + refusal);
        end(Outcome::Refused, refusal);
        return;
    }

    m_display.wipeWatch().Reset();
    m_display.wipeWatch().Start();
    m_display.setVerifyEnabled(false);
    m_display.setRefreshEnabled(false);
    m_display.setOptionsEnabled(false);

    QString label = !request.label.isEmpty() ? request.label : QLocale().toUpper(pin.label);
    if (TrimControls(label).isEmpty()) {
        const QString text = QStringLiteral("Must Specify a Volume Label To Format a Drive");
        m_display.AddTaskLine(text, 1);
        m_display.setVerifyEnabled(true);
        m_display.setRefreshEnabled(true);
        m_display.setOptionsEnabled(true);
        m_display.wipeWatch().Stop();
        end(Outcome::Refused, text);
        return;
    }
    label = ReplaceAll(label, QStringLiteral(" "), QString());

    m_display.setStartWipeEnabled(false);
    m_display.setProgressPosition(0);
    m_display.setProgressMaximum(100);
    m_display.setStartWipeVisible(false);
    m_display.setStopVisible(true);

    const QString currentLabel = QLocale().toUpper(pin.label);
    m_driver.labelOf = [currentLabel](QChar) { return currentLabel; };
    m_driver.NewLabel = label;
    m_driver.fileSystemText = [fs = request.fileSystem] { return fs; };
    m_driver.quickFormat = [quick = request.quick] { return quick; };
    m_driver.extraArguments = pin.formatterArguments();
    m_driver.startWiper = [this] { startFill(); };
    m_driver.FormatEnded = false;
    m_driver.FormatStopped = false;
    m_driver.RunFormat(pin.letter);
    m_display.setStartWipeEnabled(true);

    if (m_outcome == Outcome::Running && !m_worker) {
        m_display.wipeWatch().Stop();
        end(m_driver.FormatStopped ? Outcome::FormatStopped : Outcome::FormatFailed,
            m_driver.FormatStopped ? QStringLiteral("Formatting stopped.") : QStringLiteral("Can not format."));
    }
}

void WipeJob::stopFormat()
{
    if (m_driver.formatterRunning()) {
        m_driver.FormatStopped = true;
        m_driver.JVP.Terminate();
    }
}

void WipeJob::startFill()
{
    const PinnedVolume &pin = m_request.volume;
    const VolumeTable table = VolumeTable::live();
    const Volume *volume = table.byDevice(pin.device);
    if (volume && volume->deviceNumber != pin.deviceNumber)
        volume = nullptr;
    if (!volume || volume->mountPoint.isEmpty()) {
        // Formatted, but not mounted again (no driver for the new file system here):
        // there is no file system to fill, and no path must stand in for it.
        const QString text = QStringLiteral("The formatted drive is not mounted; its free space cannot be filled.");
        m_display.AddTaskLine(text, 1);
        m_display.setStatusLine(QStringLiteral("  Formatted, but not mounted: free space not overwritten."));
        showIdleToolbar();
        m_display.wipeWatch().Stop();
        end(Outcome::NotMounted, text);
        return;
    }
    // The formatter said it succeeded: the volume must now carry the new file system.
    if (volume->fsName != probedTypeOf(m_request.fileSystem) || (!pin.uuid.isEmpty() && volume->uuid == pin.uuid)) {
        m_display.AddTaskLine(QStringLiteral("The drive does not carry a new %1 file system.").arg(m_request.fileSystem), 1);
        m_display.AddTaskLine(QStringLiteral("Can not format."), 1);
        m_display.setStatusLine(QStringLiteral("  Can not format."));
        showIdleToolbar();
        m_display.wipeWatch().Stop();
        end(Outcome::FormatFailed, QStringLiteral("Can not format."));
        return;
    }

    // The fill is pinned too: to the volume just formatted, by the device of its root.
    WipeTarget target = WipeTarget::fromVolume(*volume);
    target.deviceNumber = volume->mountDeviceNumber;
    target.identityText = PinnedVolume::of(*volume).shortText();
    int method = m_request.method;
    if (method < 0 || method >= kEraseMethodCount)
        method = 0;
    auto *worker = new TOblivoWiper(m_display, target, method, m_request.methodCaption);
    if (m_restorePauseMs >= 0)
        worker->setRestorePauseMs(m_restorePauseMs);
    const WorkerPriority priority = workerPriorityFor(m_request.priorityItem);
    // Runs in the worker's own thread before its body.
    connect(worker, &QThread::started, worker, [priority] { applyWorkerPriority(priority); }, Qt::DirectConnection);
    connect(worker, &QThread::finished, this, [this] {
        switch (m_worker->outcome()) {
        case TOblivoWiper::Outcome::Completed:
            end(Outcome::Completed);
            break;
        case TOblivoWiper::Outcome::Cancelled:
            end(Outcome::Stopped, QStringLiteral("Stopped."));
            break;
        default:
            end(Outcome::Failed, m_worker->failureText());
            break;
        }
    });
    m_worker = worker;
    worker->start();
}

} // namespace oblivo
