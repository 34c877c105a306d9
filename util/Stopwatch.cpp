/*
 * Turns tick counts into seconds: Elapsed samples the platform clock and hands the tick to
 * ElapsedAt.
 */
#include "util/Stopwatch.h"

#include "platform/Clock.h"

void Stopwatch::Start()
{
    m_Start = platform::TickCount();
    m_Running = true;
}

float Stopwatch::Elapsed() const
{
    return ElapsedAt(platform::TickCount());
}

float Stopwatch::ElapsedAt(std::uint32_t nowTick) const
{
    if (!m_Running)
        return 0.0f;
    // Unsigned subtraction wraps, so start 0xFFFFFF00 and now 0x100 still give a span of 0x200
    // ticks, 0.512 s.
    const std::uint32_t span = nowTick - m_Start;
    return static_cast<float>(span) / 1000.0f;
}
