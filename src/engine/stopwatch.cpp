#include "engine/stopwatch.h"

#include <chrono>

namespace oblivo {

TssStopWatch::TssStopWatch() : TssStopWatch(&TssStopWatch::systemTick) {}

TssStopWatch::TssStopWatch(TickSource ticks) : m_ticks(std::move(ticks)) {}

uint32_t TssStopWatch::systemTick()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

void TssStopWatch::Reset()
{
    m_seconds = 0;
    m_startTick = m_ticks();
}

void TssStopWatch::Start()
{
    if (m_running)
        return;
    m_running = true;
    m_startTick = m_ticks();
}

void TssStopWatch::Stop()
{
    if (!m_running)
        return;
    update();
    m_running = false;
}

int TssStopWatch::ElapsedSeconds()
{
    if (m_running)
        update();
    return m_seconds;
}

QString TssStopWatch::ElapsedText()
{
    return oblivo::ElapsedText(ElapsedSeconds());
}

void TssStopWatch::update()
{
    // Modulo 2^32 and read signed: a wrapped tick count still gives the right
    // difference, and 2^31 ms or more counts as no progress.
    const auto d = static_cast<int32_t>(m_ticks() - m_startTick);
    if (d > 0)
        m_seconds = d / 1000;
    if (m_seconds == 0)
        m_seconds = 1;
}

QString ElapsedText(int seconds)
{
    const int h = seconds / 3600;
    const int m = seconds / 60 - h * 60;
    const int r = seconds - (h * 3600 + m * 60);
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(r);
}

} // namespace oblivo
