/*
 * Reads the Windows clocks for the platform layer: a 32-bit millisecond tick count, the local wall
 * time now, the local time of a given Unix second, and the current Unix time in milliseconds. Unix
 * and FILETIME times convert through kUnixEpochTicks, the 1970 epoch counted in FILETIME ticks.
 */
#include "platform/Clock.h"

#include <windows.h>

#include <algorithm>

namespace platform {

namespace {

// FILETIME counts 100-nanosecond ticks from 1601-01-01 UTC.
constexpr std::int64_t kTicksPerMillisecond = 10'000;
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;

LocalTime FromSystemTime(const SYSTEMTIME& time)
{
    return LocalTime{time.wYear,   time.wMonth,  time.wDay,          time.wHour,
                     time.wMinute, time.wSecond, time.wMilliseconds, time.wDayOfWeek};
}

} // namespace

std::uint32_t TickCount()
{
    // The 32-bit count wraps to zero after about 49.7 days.
    return GetTickCount();
}

LocalTime CurrentLocalTime()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return FromSystemTime(now);
}

LocalTime LocalTimeOf(std::int64_t secondsSinceEpoch, int millisecond)
{
    // Moments before 1601 have no FILETIME; they are shown as its first.
    const std::int64_t ticks =
        std::max<std::int64_t>(0, secondsSinceEpoch * kTicksPerSecond + kUnixEpochTicks);
    // Split into the low and high 32 bits FILETIME holds; after the clamp ticks is never negative.
    FILETIME utc{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME universal{};
    SYSTEMTIME local{};
    // The rules of daylight saving time of that date, not today's offset.
    if (!FileTimeToSystemTime(&utc, &universal) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
        return LocalTime{1601, 1, 1, 0, 0, 0, millisecond, 1};
    LocalTime result = FromSystemTime(local);
    result.millisecond = millisecond;
    return result;
}

std::int64_t UnixTimeMilliseconds()
{
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    // Example: kUnixEpochTicks plus 25'000 ticks gives 2 milliseconds, as the division truncates
    // toward zero.
    return (ticks - kUnixEpochTicks) / kTicksPerMillisecond;
}

} // namespace platform
