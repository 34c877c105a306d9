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

// The local time of a moment given in seconds since 1970-01-01 00:00:00 UTC.
LocalTime LocalTimeOf(std::int64_t secondsSinceEpoch, int millisecond = 0);

// Milliseconds since 1970-01-01 UTC.
std::int64_t UnixTimeMilliseconds();

} // namespace platform
