/*
 * Puts a whole job on one bar by standing between the engine and a WipeDisplay target. begin()
 * resets the JobProgress and saves the target's range. followFill() starts a timer that polls the
 * worker's live counters. fillEnded() and end() stop that polling. While m_live, range and
 * position calls from the engine are stored rather than shown, and while m_following, status text
 * is held in m_engineStatus. The expected order is begin, then optionally followFill and
 * fillEnded, showVerification, and finally end.
 */
#include "workflow/job_display.h"

#include "engine/stopwatch.h"

#include <algorithm>

namespace oblivo {

JobDisplay::JobDisplay(WipeDisplay &target, JobProgress::Clock clock, QObject *parent)
    : QObject(parent), m_target(target), m_clock(clock ? clock : JobProgress::Clock(JobProgress::systemClock)), m_progress(m_clock)
{
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &JobDisplay::refresh);
}

void JobDisplay::begin(const JobProgress::Plan &plan)
{
    m_progress.start(plan);
    m_live = true;
    m_following = false;
    m_fillBegan = false;
    m_worker = nullptr;
    m_startMs = m_clock();
    m_min = m_target.progressMinimum();
    m_max = m_target.progressMaximum();
    m_pos = m_target.progressPosition();
    // Switches the target's bar to 0..kScale at once, replacing whatever range the engine had
    // left.
    showPosition(0);
}

void JobDisplay::followFill(FreeSpaceWiper *worker)
{
    m_worker = worker;
    m_following = true;
    m_fillBegan = true;
    // Keeps the current status line so fillEnded() can put it back after the timer has overwritten
    // it.
    m_engineStatus = m_target.statusLine();
    // Enters the Fill phase with the planned free space, nothing written and pass 1, so the bar
    // starts just after the format's share.
    m_progress.fillProgress(m_progress.plan().freeBytes, 0, 1, m_progress.plan().passes);
    m_timer.start();
}

void JobDisplay::fillEnded(bool completed)
{
    if (!m_following)
        return;
    // One last poll before stopping, so the final counters are shown.
    refresh();
    m_timer.stop();
    m_following = false;
    if (completed) {
        // Every pass reached the end of the free space: the fill's share is full.
        // With the free space the fill found: a fill shorter than one refresh never
        // reported it.
        const JobProgress::Plan &plan = m_progress.plan();
        int64_t free = plan.freeBytes;
        // The worker's measured free space wins when it reported one; otherwise the plan's
        // estimate stays.
        if (m_worker && m_worker->liveFigures().freeAtStart > 0)
            free = m_worker->liveFigures().freeAtStart;
        // Written set to free times passes fills the phase: for example 10 GB free and 3 passes
        // gives 30 GB, exactly the fill's units.
        m_progress.fillProgress(free, free * plan.passes, plan.passes, plan.passes);
        showPosition(m_progress.figures().position);
        m_target.setStatusLine(m_engineStatus);
    }
}

void JobDisplay::showVerification(int64_t done, int64_t total)
{
    m_progress.verifyProgress(done, total);
    const JobProgress::Figures f = m_progress.figures();
    showPosition(f.position);
    m_target.setProgressStatus(verifyStatusText(f));
}

void JobDisplay::end(bool completed)
{
    if (!m_live)
        return;
    m_timer.stop();
    m_following = false;
    m_live = false;
    if (completed) {
        m_progress.finish();
        // The range first: a console redraws on the position.
        m_target.setProgressMinimum(0);
        m_target.setProgressMaximum(100);
        m_target.setProgressPosition(100);
    } else if (m_fillBegan) {
        // Only the position is reset; the range stays 0..kScale.
        m_target.setProgressPosition(0);
    }
}

void JobDisplay::refresh()
{
    // m_worker is a QPointer, so it reads null once the worker object is destroyed.
    if (!m_following || !m_worker)
        return;
    const FreeSpaceWiper::LiveFigures live = m_worker->liveFigures();
    if (!live.filling)
        return; // preparing, or the fill is over and its closing lines are being written
    m_progress.fillProgress(live.freeAtStart, live.written, live.pass, live.passes);
    const JobProgress::Figures f = m_progress.figures();
    showPosition(f.position);
    m_target.setProgressStatus(fillStatusText(live.completed, live.totalSize, elapsedText(), f));
}

QString JobDisplay::elapsedText() const
{
    // From the job's own start, as the wipe's stopwatch counts: the worker stops that
    // one at its end, and this runs on another thread.
    const int64_t seconds = std::max<int64_t>(1, (m_clock() - m_startMs) / 1000);
    return oblivo::elapsedText(int(std::min<int64_t>(seconds, INT32_MAX)));
}

void JobDisplay::showPosition(int position)
{
    // Each value is set only when it differs, so refreshes with unchanged figures leave the target
    // untouched.
    if (m_target.progressMinimum() != 0)
        m_target.setProgressMinimum(0);
    if (m_target.progressMaximum() != JobProgress::kScale)
        m_target.setProgressMaximum(JobProgress::kScale);
    if (m_target.progressPosition() != position)
        m_target.setProgressPosition(position);
}

void JobDisplay::setStatusLine(const QString &text)
{
    // During the fill the timer owns the status line, so engine text is held and restored by
    // fillEnded() on completion.
    if (m_following)
        m_engineStatus = text;
    else
        m_target.setStatusLine(text);
}

void JobDisplay::setProgressStatus(const QString &text)
{
    if (m_following)
        m_engineStatus = text;
    else
        m_target.setProgressStatus(text);
}

QString JobDisplay::statusLine() const
{
    return m_following ? m_engineStatus : m_target.statusLine();
}

void JobDisplay::setProgressMinimum(int value)
{
    // While live the bar stays on 0..kScale, so the engine's range is only recorded for later
    // reads.
    if (m_live)
        m_min = value;
    else
        m_target.setProgressMinimum(value);
}

void JobDisplay::setProgressMaximum(int value)
{
    if (m_live)
        m_max = value;
    else
        m_target.setProgressMaximum(value);
}

void JobDisplay::setProgressPosition(int value)
{
    if (!m_live) {
        m_target.setProgressPosition(value);
        return;
    }
    m_pos = value;
    // Before the fill the formatter's percentage comes this way.
    if (!m_fillBegan && m_progress.figures().phase == JobProgress::Phase::Format) {
        const int range = m_max - m_min;
        // Maps the formatter's position into its own range as a percentage: with min 0, max 200
        // and value 50 this gives 25.
        m_progress.formatProgress(range > 0 ? int(int64_t(value - m_min) * 100 / range) : 0);
        showPosition(m_progress.figures().position);
    }
}

// While live these return what the engine set, not the job-wide figures on the bar.
int JobDisplay::progressMinimum() const { return m_live ? m_min : m_target.progressMinimum(); }
int JobDisplay::progressMaximum() const { return m_live ? m_max : m_target.progressMaximum(); }
int JobDisplay::progressPosition() const { return m_live ? m_pos : m_target.progressPosition(); }

} // namespace oblivo
