#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock, wrapping at 2^32 like the Windows tick count.
std::uint32_t TickCount();

struct LocalTime {
    int year;
    int month; // 1..12
    int day;
    int hour;
    int minute;
    int second;
    int millisecond;
    int dayOfWeek; // 0 = Sunday
};

LocalTime CurrentLocalTime();

// Milliseconds since 1970-01-01 UTC.
std::int64_t UnixTimeMilliseconds();

} // namespace platform
