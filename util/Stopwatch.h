#pragma once

#include <cstdint>

// Seconds since a start tick; the owner starts it once and never stops it.
class Stopwatch {
public:
    void Start();

    // 0 while not running. The tick difference is taken modulo 2^32, so a wrap of the tick
    // counter in between still gives the right span.
    float Elapsed() const;
    float ElapsedAt(std::uint32_t nowTick) const;

    std::uint32_t m_Start = 0;
    bool m_Running = false;
};
