/*
 * Measures whole elapsed seconds from a 32-bit millisecond tick. The tick source is a function,
 * the steady clock by default. start records the start tick, and stop and elapsedSeconds recompute
 * the seconds from it while running.
 */
#include "engine/stopwatch.h"

#include <chrono>

namespace oblivo {

Stopwatch::Stopwatch() : Stopwatch(&Stopwatch::systemTick) {}

Stopwatch::Stopwatch(TickSource ticks) : m_ticks(std::move(ticks)) {}

uint32_t Stopwatch::systemTick()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

void Stopwatch::reset()
{
    m_seconds = 0;
    m_startTick = m_ticks();
}

void Stopwatch::start()
{
    if (m_running)
        return;
    m_running = true;
    // m_seconds is not cleared here; the next update replaces it with the time since this start,
    // so a stop followed by a start does not add up earlier runs.
    m_startTick = m_ticks();
}

void Stopwatch::stop()
{
    if (!m_running)
        return;
    update();
    m_running = false;
}

int Stopwatch::elapsedSeconds()
{
    if (m_running)
        update();
    return m_seconds;
}

QString Stopwatch::elapsedText()
{
    return oblivo::elapsedText(elapsedSeconds());
}

void Stopwatch::update()
{
    // Modulo 2^32 and read signed: a wrapped tick count still gives the right
    // difference, and 2^31 ms or more counts as no progress.
    const auto d = static_cast<int32_t>(m_ticks() - m_startTick);
    // Example: a start tick of 0xFFFFFF00 and a current tick of 0x00000300 give 1024 ms, which is
    // 1 s. A non-positive difference keeps the previous value.
    if (d > 0)
        m_seconds = d / 1000;
    // Once update has run, at least 1 second is reported, so 500 ms shows as 00:00:01.
    if (m_seconds == 0)
        m_seconds = 1;
}

QString elapsedText(int seconds)
{
    // Example: 3725 gives h 1, m 62 - 60 = 2 and r 5, so "01:02:05". Hours are padded but not
    // capped.
    const int h = seconds / 3600;
    const int m = seconds / 60 - h * 60;
    const int r = seconds - (h * 3600 + m * 60);
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(r);
}

} // namespace oblivo
