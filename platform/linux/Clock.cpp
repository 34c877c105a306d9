/*
 * Reads the system clocks: a monotonic millisecond tick for timing intervals, the wall clock as
 * Unix milliseconds, and broken-down local time for now or for a given instant. Each call reads
 * its clock afresh, and the functions share no state.
 */
#include "platform/Clock.h"

#include <ctime>
#include <time.h>

namespace platform {

// Milliseconds since an unspecified monotonic start, cut to 32 bits, so the count wraps to 0 after
// 2^32 ms (about 49.7 days); differences taken in unsigned arithmetic stay right across one wrap.
std::uint32_t TickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                              static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(milliseconds);
}

LocalTime CurrentLocalTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    localtime_r(&now.tv_sec, &parts);
    // tm counts years from 1900 and months from 0, hence the offsets; tm_wday is passed through, 0
    // being Sunday.
    return LocalTime{parts.tm_year + 1900,
                     parts.tm_mon + 1,
                     parts.tm_mday,
                     parts.tm_hour,
                     parts.tm_min,
                     parts.tm_sec,
                     static_cast<int>(now.tv_nsec / 1000000),
                     parts.tm_wday};
}

LocalTime LocalTimeOf(std::int64_t secondsSinceEpoch, int millisecond)
{
    const auto seconds = static_cast<time_t>(secondsSinceEpoch);
    tm parts{};
    localtime_r(&seconds, &parts);
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                     parts.tm_min,         parts.tm_sec,     millisecond,   parts.tm_wday};
}

std::int64_t UnixTimeMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace platform
