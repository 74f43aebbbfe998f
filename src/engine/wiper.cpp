/*
 * Runs one free-space wipe on a worker thread. execute opens and checks the volume's root, clears
 * leftover temporary files, sizes the progress figures and seeds the random passes. It then runs
 * the fill, the entry overwrite, and either the reserve overwrite or the freed-directory sweep. A
 * WipeError becomes a Failed outcome, and a stop seen by stopSeen becomes Cancelled. Display work
 * goes through handOff, which blocks while the step runs on the user-interface thread, so the
 * plain fields need no locks, while the atomics feed liveFigures for other threads.
 */
#include "engine/wiper.h"
#include "engine/wiper_parts.h"

#include "base/byte_size.h"
#include "engine/wipe_display.h"
#include "platform/low_disk_space.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace oblivo {

// deviceNumber and identityText keep their defaults, so a target built here is not pinned and
// openRoot skips the device check.
WipeTarget WipeTarget::fromVolume(const Volume &volume)
{
    WipeTarget target;
    target.rootPath = volume.letterText() + QStringLiteral(":\\");
    target.mountPoint = volume.mountPoint;
    target.type = volume.type;
    return target;
}

// Starts with the system's file operations and reserve writer; setFileOps and setReserveWriter
// replace them.
FreeSpaceWiper::FreeSpaceWiper(WipeDisplay &display, const WipeTarget &target, int method,
                           const QString &methodCaption, QObject *parent)
    : QThread(parent),
      RootPath(target.rootPath),
      MountPoint(target.mountPoint),
      Method(method),
      MethodCaption(methodCaption),
      Type(target.type),
      DeviceNumber(target.deviceNumber),
      IdentityText(target.identityText),
      m_display(display),
      m_ops(&systemWipeFileOps()),
      m_reserve(&systemReserveBlockWriter())
{
}

// closeRoot does nothing when no handle is open, so this is harmless after a finished run.
FreeSpaceWiper::~FreeSpaceWiper()
{
    closeRoot();
}

void FreeSpaceWiper::setFreeOnTerminate(bool free)
{
    // UniqueConnection keeps repeated calls with true from connecting deleteLater twice.
    if (free)
        connect(this, &QThread::finished, this, &QObject::deleteLater, Qt::UniqueConnection);
    else
        disconnect(this, &QThread::finished, this, &QObject::deleteLater);
}

int32_t FreeSpaceWiper::progressDivisorFor(int64_t totalSize)
{
    // Keeps byte counts inside the int range of the progress bar: 2,000,000,000 bytes / 10240
    // gives about 195,313 steps; under 5242880 bytes nothing is divided.
    int32_t divisor = totalSize > 1000000000 ? 10240 : 1024;
    if (totalSize < 5242880)
        divisor = 1;
    return divisor;
}

int64_t FreeSpaceWiper::reportIntervalFor(bool removable, int32_t divisor)
{
    // Fixed drives report every 50 MiB; removable ones every 5 MiB, or every 1024 bytes on a
    // volume small enough for divisor 1.
    if (!removable)
        return kFixedReportInterval;
    return divisor > 1 ? kRemovableReportInterval : 1024;
}

QString FreeSpaceWiper::tempFileName(int counter)
{
    // The width is a minimum: 7 gives "tmp0007", 10000 gives "tmp10000".
    return QStringLiteral("tmp%1").arg(counter, 4, 10, QLatin1Char('0'));
}

FreeSpaceWiper::LiveFigures FreeSpaceWiper::liveFigures() const
{
    LiveFigures f;
    // Acquire pairs with release stores of the filling flag; the other loads are relaxed, so a
    // reader may see figures from slightly different moments.
    f.filling = m_liveFilling.load(std::memory_order_acquire);
    f.freeAtStart = m_liveFree.load(std::memory_order_relaxed);
    f.totalSize = m_liveSize.load(std::memory_order_relaxed);
    f.completed = m_liveCompleted.load(std::memory_order_relaxed);
    f.written = m_liveWritten.load(std::memory_order_relaxed);
    f.pass = m_livePass.load(std::memory_order_relaxed);
    f.passes = m_livePasses.load(std::memory_order_relaxed);
    return f;
}

void FreeSpaceWiper::run()
{
    execute();
}

void FreeSpaceWiper::handOff(void (FreeSpaceWiper::*step)())
{
    // The worker waits here while the step reads and writes the shared fields.
    m_display.runOnUiThread([this, step] { (this->*step)(); });
}

void FreeSpaceWiper::query()
{
    // Through the root handle: once the volume is gone the path names another one.
    FreeSpace space;
    // On a failed query, or with no root, the previous figures stay (zero before any query).
    if (m_root != kNoHandle && m_ops->queryFreeSpace(m_root, space)) {
        FreeAvailable = space.available;
        TotalFree = space.totalFree;
        TotalSize = space.totalSize;
    }
}

QString FreeSpaceWiper::driveText() const
{
    // "E:" for a lettered drive, else the mount point.
    if (RootPath.size() == 3 && RootPath[1] == QLatin1Char(':'))
        return RootPath.left(2);
    return MountPoint;
}

void FreeSpaceWiper::openRoot()
{
    int error = 0;
    // The native mount point goes to the file operations in the local 8-bit encoding.
    m_root = m_ops->openRoot(QFile::encodeName(MountPoint).toStdString(), error);
    if (m_root == kNoHandle)
        throw WipeError(QStringLiteral("Cannot open %1: %2").arg(RootPath, fileErrorText(error)).toStdString());
    // m_rootId keeps the root's identity for checkStillMounted and its device for the pinned check
    // and the subdirectory filter.
    if (!m_ops->identify(m_root, m_rootId))
        throw WipeError(QStringLiteral("Cannot open %1").arg(RootPath).toStdString());
    // Another volume mounted where the chosen one was: not a byte for it, not even the
    // removal of leftovers.
    if (DeviceNumber != 0 && m_rootId.device != DeviceNumber) {
        // Closed before throwing, so the final removeTempFiles in execute, which needs an open
        // root, does not run on the wrong volume.
        closeRoot();
        throw notTheChosenVolume(QStringLiteral("nothing was written"));
    }
}

WipeError FreeSpaceWiper::notTheChosenVolume(const QString &why) const
{
    // Falls back to the mount point when no identity text was given.
    return WipeError(QStringLiteral("Drive %1 is no longer the volume you chose (%2): %3.")
                         .arg(driveText(), IdentityText.isEmpty() ? MountPoint : IdentityText, why)
                         .toStdString());
}

void FreeSpaceWiper::closeRoot()
{
    if (m_root != kNoHandle)
        m_ops->close(m_root);
    // Reset even when nothing was open, so the destructor and execute may both call this.
    m_root = kNoHandle;
}

void FreeSpaceWiper::checkStillMounted()
{
    FileIdentity now;
    // A failed lookup counts as unmounted just like a different identity.
    if (m_ops->identifyPath(QFile::encodeName(MountPoint).toStdString(), now) && now == m_rootId)
        return;
    throw WipeError(QStringLiteral("Drive %1 was unmounted during the fill: stopped after %2.")
                        .arg(driveText(), FormatByteSize(BytesWritten))
                        .toStdString());
}

bool FreeSpaceWiper::stopSeen(bool now)
{
    if (Cancelled)
        return true;
    const auto t = std::chrono::steady_clock::now();
    // With now false, a look within 200 ms of the previous one returns false without crossing
    // threads.
    if (!now && t - m_lastStopLook < std::chrono::milliseconds(200))
        return false;
    m_lastStopLook = t;
    bool stop = false;
    // stopRequested is only called on the user-interface thread, so the query crosses there.
    m_display.runOnUiThread([this, &stop] { stop = m_display.stopRequested(); });
    if (stop)
        handOff(&FreeSpaceWiper::showFillProgress); // sets Cancelled and says so
    return Cancelled;
}

void FreeSpaceWiper::execute()
{
    // Per-run state is reset so a worker can run again.
    m_outcome = Outcome::Completed;
    m_failure.clear();
    m_filesCreated = 0;
    m_reserveBytes = 0;
    m_frozenSeconds = 0;
    m_windowChunks = kPassWindowChunks;
    m_writeBatch = kWriteBatch;
    m_lastStopLook = {};
    m_liveFilling = false;
    m_liveCompleted = 0;
    m_liveWritten = 0;
    m_livePass = 0;
    // Warnings are suppressed for the run and restored at its end; either failure is logged as a
    // warning, not an error.
    if (const QString notSaved = suppressLowDiskSpaceWarnings(); !notSaved.isEmpty())
        m_display.addTaskLine(notSaved, 1);
    try {
        m_display.addTaskLine(QStringLiteral("Start erasing disk ") + RootPath + QStringLiteral(" (")
                                  + MethodCaption + QStringLiteral(")"),
                              0);
        // Throws before anything is written when the root cannot be opened or is not the pinned
        // volume.
        openRoot();
        // Leftovers of an earlier wipe that was killed or lost its volume.
        removeTempFiles(m_root, *m_ops);
        Removable = Type == DriveType::Removable;
        // Fails the run early when the mount point does not survive the system code page.
        QueryPath = toAnsiPath(MountPoint);
        query();
        ProgressDivisor = progressDivisorFor(TotalSize);
        BytesWritten = 0;
        m_display.addTaskLine(QStringLiteral("Secure erasing disk ") + RootPath, 0);
        // Recorded, so that a verification can rebuild the last pass; unknown to anyone else.
        m_seed = m_random.seedFromSystem();
        fillWatch = std::make_unique<Stopwatch>();
        // With no pass list only the bookkeeping below runs, and the outcome stays Completed.
        if (auto passes = BuildPasses(Method, m_random)) {
            // last() is the index of the final pass, so the count is one more.
            m_passCount = passes->last() + 1;
            fillFreeSpace(*passes, passes->last());
            // The entry overwrite needs the fill's files still standing, so the volume stays full.
            if (!Cancelled)
                overwriteFreeEntries();
            // What the file system kept back from our files, while they still hold the rest.
            std::vector<uint64_t> reserve = Cancelled ? std::vector<uint64_t>() : surveyReserve();
            // The fill's files go before the raw overwrite or the sweep, since both target the
            // blocks those files release.
            removeTempFiles(m_root, *m_ops);
            if (!Cancelled && !reserve.empty()) {
                cycleJournal(*passes, reserve);
                overwriteReserve(*passes, reserve);
            } else if (!Cancelled) {
                sweepFreedDirectory(*passes);
            }
        }
    } catch (const WipeError &e) {
        // Only WipeError becomes Failed, with its text kept for logEnding.
        m_outcome = Outcome::Failed;
        m_failure = QString::fromUtf8(e.what());
    }

    // Runs after a failure too, so the files of a cut-short fill do not stay behind.
    if (m_root != kNoHandle)
        removeTempFiles(m_root, *m_ops);
    // A failure stays Failed even when a stop was also seen.
    if (m_outcome == Outcome::Completed && Cancelled)
        m_outcome = Outcome::Cancelled;
    m_liveFilling.store(false, std::memory_order_release);
    logEnding();
    // The result must come first: it reads Cancelled, which showWipeFinished then clears.
    handOff(&FreeSpaceWiper::showFillResult);
    handOff(&FreeSpaceWiper::showWipeFinished);
    // Closed only now, because showWipeFinished removes the temporary files through the root
    // handle.
    closeRoot();
    if (fillWatch)
        fillWatch->stop();
    fillWatch.reset();
    if (const QString notSaved = restoreLowDiskSpaceWarnings(m_restorePauseMs); !notSaved.isEmpty())
        m_display.addTaskLine(notSaved, 1);
}

void FreeSpaceWiper::logEnding()
{
    m_display.wipeWatch().stop();
    m_display.addTaskLine(QStringLiteral("Elapsed Time: ") + m_display.wipeWatch().elapsedText(), 0);
    // default covers Completed, the only other outcome execute leaves.
    switch (m_outcome) {
    case Outcome::Failed:
        m_display.addTaskLine(m_failure, 1);
        break;
    case Outcome::Cancelled:
        // Both %2 take the pass count: every byte counted in BytesWritten received all passes.
        m_display.addTaskLine(QStringLiteral("Overwritten before the stop: %1 of free space, %2 of %2 passes.")
                                  .arg(FormatByteSize(BytesWritten))
                                  .arg(m_passCount),
                              1);
        m_display.addTaskLine(QStringLiteral("Stopped."), 1);
        break;
    default:
        m_display.addTaskLine(QStringLiteral("Completed."), 0);
        break;
    }
}

void removeTempFiles(FileHandle root, WipeFileOps &ops)
{
    int error = 0;
    {
        // The inner scope lets HandleGuard close the directory before it is removed; results of
        // the removals are not checked.
        HandleGuard dir(ops, ops.openDirectory(root, kTempDir, error));
        if (dir.get() == kNoHandle)
            return; // absent, or not a real directory (a link is left alone)
        for (const std::string &name : ops.listFiles(dir.get()))
            ops.removeFile(dir.get(), name);
    }
    ops.removeDirectory(root, kTempDir);
}

void removeTempFiles(const QString &mountPoint, WipeFileOps &ops)
{
    int error = 0;
    // Opens its own root handle, which HandleGuard closes; a mount point that cannot be opened
    // does nothing.
    HandleGuard root(ops, ops.openRoot(QFile::encodeName(mountPoint).toStdString(), error));
    if (root.get() != kNoHandle)
        removeTempFiles(root.get(), ops);
}

void removeTempFiles(QChar driveLetter)
{
    // Reads a fresh volume table; an unknown letter does nothing, and the system file operations
    // are used.
    const VolumeTable table = VolumeTable::live();
    if (const Volume *v = table.byLetter(driveLetter))
        removeTempFiles(v->mountPoint);
}

QByteArray toAnsiPath(const QString &text)
{
    QStringEncoder encode(QStringEncoder::System, QStringEncoder::Flag::Stateless);
    QByteArray bytes = encode(text);
    QStringDecoder decode(QStringDecoder::System, QStringDecoder::Flag::Stateless);
    const QString back = decode(bytes);
    // Any encoder or decoder error, or a string that comes back changed, throws, so a name the
    // code page cannot hold never becomes the 8-bit path.
    if (encode.hasError() || decode.hasError() || back != text)
        throw WipeError("Conversion from string to PAnsiChar failed!");
    return bytes;
}

} // namespace oblivo
