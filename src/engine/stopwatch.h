#pragma once
#include <QString>
#include <cstdint>
#include <functional>

namespace oblivo {

// Elapsed whole seconds from a 32-bit millisecond tick, as the wipe reports them.
class Stopwatch {
public:
    using TickSource = std::function<uint32_t()>;

    Stopwatch();
    explicit Stopwatch(TickSource ticks);

    void reset();
    void start();
    void stop();
    int elapsedSeconds();
    QString elapsedText();

    bool running() const { return m_running; }

    // The system's millisecond tick, modulo 2^32.
    static uint32_t systemTick();

private:
    void update();

    TickSource m_ticks;
    bool m_running = false;
    uint32_t m_startTick = 0;
    int32_t m_seconds = 0;
};

// h:mm:ss with every field padded to two digits ("01:02:05", "100:00:00").
QString elapsedText(int seconds);

} // namespace oblivo
