// The worker's user-interface steps: they run on the user-interface thread while the
// worker waits, so they read and write the worker's fields without locks.
#include "base/byte_size.h"
#include "engine/wipe_display.h"
#include "engine/wiper.h"

namespace oblivo {

void FreeSpaceWiper::showFillStart()
{
    m_display.setProgressMinimum(0);
    m_display.setProgressPosition(0);
    m_display.setProgressMaximum(int(roundHalfEven(double(TotalFree) / double(ProgressDivisor))));
    m_display.setWipeRunning(true);
    m_display.setStartWipeVisible(false);
    m_display.setStopVisible(true);
}

void FreeSpaceWiper::showFillProgress()
{
    if (m_display.stopRequested())
        Cancelled = true;
    if (Cancelled)
        m_display.addTaskLine(QStringLiteral("Canceled. Wait for finish..."), 1);
    const int e = fillWatch->elapsedSeconds();
    const int position = int(roundHalfEven(double(BytesWritten) / double(ProgressDivisor)));
    // A file system that reported less free space than it took: the bar follows what
    // was written.
    if (position > m_display.progressMaximum())
        m_display.setProgressMaximum(position);
    m_display.setProgressPosition(position);
    QString status = QStringLiteral("  Completed:  ") + FormatByteSize(BytesWritten) + QStringLiteral(" of ")
        + FormatByteSize(TotalSize) + QStringLiteral("      ") + QStringLiteral("  Elapsed Time: ")
        + m_display.wipeWatch().elapsedText();
    // Bytes written to the file system, every pass: what the device is actually doing.
    const int64_t written = m_liveWritten.load(std::memory_order_relaxed);
    if (BytesWritten > 0 && e > 0)
        status += QStringLiteral("       ") + QStringLiteral("  Speed: ")
            + FormatByteSize(roundHalfEven(double(written) / double(e))) + QStringLiteral("/s");
    m_display.setStatusLine(status);
}

void FreeSpaceWiper::showFillResult()
{
    // A failed fill keeps the figures of its last report: it completed nothing.
    if (m_outcome == Outcome::Failed)
        return;
    if (!Cancelled) {
        m_display.setProgressPosition(m_display.progressMaximum());
        m_display.setStatusLine(QStringLiteral("  Completed:  ") + FormatByteSize(TotalSize) + QStringLiteral(" of ")
                                + FormatByteSize(TotalSize));
    } else {
        m_display.setProgressPosition(0);
    }
}

void FreeSpaceWiper::showWipeFinished()
{
    m_wasCancelled = Cancelled;
    Cancelled = false;
    m_display.setProgressPosition(0);
    // Through the root the fill opened: the mount point may name another volume by now.
    if (m_root != kNoHandle)
        removeTempFiles(m_root, *m_ops);
    m_display.setStopVisible(false);
    m_display.setStartWipeVisible(true);
    m_display.setVerifyEnabled(true);
    m_display.setRefreshEnabled(true);
    m_display.setOptionsEnabled(true);
    m_display.setWipeRunning(false);
    if (m_wasCancelled || m_outcome == Outcome::Failed) {
        m_display.setProgressPosition(0);
    } else {
        m_display.setProgressMaximum(100);
        m_display.setProgressMinimum(0);
        m_display.setProgressPosition(100);
    }
}

} // namespace oblivo
