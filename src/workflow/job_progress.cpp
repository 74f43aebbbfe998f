/*
 * Computes whole-job progress with each phase weighted in bytes. The format counts formatBytes, or
 * a small guessed share for a quick format. The fill counts the free bytes times the passes, and
 * verification counts the free bytes once. Each feed method enters its phase, which resets the
 * phase's start time and counters, then sets its done units. figures() adds the units of earlier
 * phases, scales the sum to 0..kScale, and keeps it from going back. It also derives the speed and
 * the time left. start() must come before any feed.
 */
#include "workflow/job_progress.h"

#include "base/byte_size.h"
#include "engine/stopwatch.h"

#include <QElapsedTimer>
#include <algorithm>

namespace oblivo {

int64_t JobProgress::systemClock()
{
    // Started on the first call only; every later reading is milliseconds since that moment.
    static QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return origin.elapsed();
}

JobProgress::JobProgress(Clock clock) : m_clock(clock ? std::move(clock) : Clock(systemClock)) {}

double JobProgress::fillUnits() const
{
    // Negative free space counts as zero and passes as at least one, so the units never go
    // negative.
    return double(std::max<int64_t>(0, m_plan.freeBytes)) * double(std::max(1, m_plan.passes));
}

double JobProgress::verifyUnits() const
{
    return m_plan.verify ? double(std::max<int64_t>(0, m_plan.freeBytes)) : 0.0;
}

double JobProgress::formatUnits() const
{
    if (!m_plan.format)
        return 0.0;
    if (m_plan.formatBytes > 0)
        return double(m_plan.formatBytes);
    const double rest = fillUnits() + verifyUnits();
    // Sizes the format so it is kQuickFormatShare of the total: with 1000 other units, 1000 ×
    // 0.005 / 0.995 ≈ 5.03 units, and never below 1.
    return std::max(1.0, rest * kQuickFormatShare / (1.0 - kQuickFormatShare));
}

void JobProgress::start(const Plan &plan)
{
    m_plan = plan;
    m_phase = Phase::Idle;
    m_lastPosition = 0;
    m_pass = 0;
    // The phase is set to Idle first, so enter() always resets the counters, even when the phase
    // is unchanged.
    enter(plan.format ? Phase::Format : Phase::Fill);
}

void JobProgress::enter(Phase phase)
{
    // A repeated feed of the same phase keeps its start time, so speed and time left measure from
    // the phase's first report.
    if (m_phase == phase)
        return;
    m_phase = phase;
    m_phaseStartMs = m_clock();
    m_phaseDone = 0;
    m_phasePercent = 0;
    m_rateBytes = 0;
    m_pass = 0;
}

void JobProgress::formatProgress(int percent)
{
    enter(Phase::Format);
    m_phasePercent = std::clamp(percent, 0, 100);
    m_phaseUnits = formatUnits();
    m_phaseDone = m_phaseUnits * m_phasePercent / 100.0;
    m_rateBytes = 0; // the formatter's zeros are not the fill's writes
}

void JobProgress::fillProgress(int64_t freeBytes, int64_t written, int pass, int passes)
{
    enter(Phase::Fill);
    // The real free space and passes replace the estimate made before the format.
    m_plan.freeBytes = freeBytes;
    m_plan.passes = std::max(1, passes);
    m_phaseUnits = fillUnits();
    // A file system may take more than it said was free: the bar stops at the phase's end.
    m_phaseDone = std::min(double(std::max<int64_t>(0, written)), m_phaseUnits);
    // For example 15 of 30 units done gives 50.
    m_phasePercent = m_phaseUnits > 0 ? int(m_phaseDone * 100 / m_phaseUnits) : 0;
    m_pass = std::clamp(pass, 1, m_plan.passes);
    m_rateBytes = written;
}

void JobProgress::verifyProgress(int64_t done, int64_t total)
{
    enter(Phase::Verify);
    m_phaseUnits = verifyUnits();
    // A zero or negative total counts as no progress rather than dividing by zero.
    const double share = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 0.0;
    m_phaseDone = m_phaseUnits * share;
    m_phasePercent = int(share * 100);
    m_rateBytes = done;
}

void JobProgress::finish()
{
    enter(Phase::Done);
    m_phasePercent = 100;
}

JobProgress::Figures JobProgress::figures()
{
    Figures f;
    f.phase = m_phase;
    f.phasePercent = m_phasePercent;
    const double total = totalUnits();
    double before = 0;
    // before holds the units of the phases already finished, in the order format, fill, verify.
    if (m_phase == Phase::Fill)
        before = formatUnits();
    else if (m_phase == Phase::Verify)
        before = formatUnits() + fillUnits();
    int position = 0;
    if (m_phase == Phase::Done)
        position = kScale;
    else if (total > 0)
        position = int(std::clamp((before + m_phaseDone) / total, 0.0, 1.0) * kScale);
    // Phases whose size was guessed may move the share back a little: the bar does not.
    m_lastPosition = std::max(m_lastPosition, position);
    f.position = m_lastPosition;

    if (m_phase == Phase::Fill) {
        f.pass = m_pass;
        f.passes = m_plan.passes;
    }
    const int64_t elapsedMs = m_clock() - m_phaseStartMs;
    // The speed needs at least one second of the phase, and it is bytes × 1000 / elapsed ms.
    if ((m_phase == Phase::Fill || m_phase == Phase::Verify) && m_rateBytes > 0 && elapsedMs >= 1000)
        f.bytesPerSecond = m_rateBytes * 1000 / elapsedMs;
    const bool settled = elapsedMs >= kSettleMs && total > 0 && m_phaseDone / total >= kSettleShare;
    if (settled && m_phase != Phase::Done) {
        const double unitsPerMs = m_phaseDone / double(elapsedMs);
        const double left = std::max(0.0, total - before - m_phaseDone);
        // Rounded seconds at the phase's own rate: 100 units in 20000 ms with 900 left gives 180
        // seconds.
        f.remainingSeconds = int64_t(left / unitsPerMs / 1000.0 + 0.5);
    }
    return f;
}

QString fillStatusText(int64_t completed, int64_t totalSize, const QString &elapsedText,
                       const JobProgress::Figures &figures)
{
    QString status = QStringLiteral("  Completed:  ") + FormatByteSize(completed) + QStringLiteral(" of ")
        + FormatByteSize(totalSize) + QStringLiteral("      ") + QStringLiteral("  Elapsed Time: ") + elapsedText;
    // Each extra field is appended only when known; passes is non-zero only in Fill figures.
    if (figures.bytesPerSecond > 0)
        status += QStringLiteral("       ") + QStringLiteral("  Speed: ") + FormatByteSize(figures.bytesPerSecond)
            + QStringLiteral("/s");
    if (figures.passes > 0)
        status += QStringLiteral("    Pass %1 of %2").arg(figures.pass).arg(figures.passes);
    if (figures.remainingSeconds >= 0)
        status += QStringLiteral("    Remaining: ") + oblivo::elapsedText(int(std::min<int64_t>(figures.remainingSeconds, INT32_MAX)));
    return status;
}

QString verifyStatusText(const JobProgress::Figures &figures)
{
    QString status = QStringLiteral("  Verifying...%1%").arg(figures.phasePercent);
    if (figures.remainingSeconds >= 0)
        status += QStringLiteral("    Remaining: ") + elapsedText(int(std::min<int64_t>(figures.remainingSeconds, INT32_MAX)));
    return status;
}

} // namespace oblivo
