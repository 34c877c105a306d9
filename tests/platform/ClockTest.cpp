#include "platform/Clock.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(ClockTest, TheLocalTimeOfNowIsTheCurrentLocalTime)
{
    const platform::LocalTime current = platform::CurrentLocalTime();
    const std::int64_t milliseconds = platform::UnixTimeMilliseconds();
    const platform::LocalTime converted =
        platform::LocalTimeOf(milliseconds / 1000, static_cast<int>(milliseconds % 1000));
    // Taken a moment apart: the same to the minute unless a minute began in between.
    const auto minutes = [](const platform::LocalTime& t) {
        return ((t.year * 13 + t.month) * 32 + t.day) * 24 * 60 + t.hour * 60 + t.minute;
    };
    EXPECT_LE(minutes(converted) - minutes(current), 1);
    EXPECT_GE(minutes(converted) - minutes(current), 0);
    EXPECT_EQ(converted.millisecond, static_cast<int>(milliseconds % 1000));
    EXPECT_NEAR(static_cast<double>(milliseconds) / 1000.0, static_cast<double>(std::time(nullptr)),
                2.0);
}

// Days since 1970-01-01 of a date of the Gregorian calendar.
std::int64_t DaysOf(int year, int month, int day)
{
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - static_cast<int>(era * 400);
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

TEST(ClockTest, DatesAndDaysOfTheWeekCountAsDocumented)
{
    // Noon UTC of each day: in any time zone the local date is that day or one beside it.
    struct Case {
        int year, month, day;
    };
    const Case cases[] = {{1970, 1, 1}, {2000, 2, 29}, {2024, 12, 31}, {2038, 1, 20}};
    for (const auto& c : cases) {
        const std::int64_t days = DaysOf(c.year, c.month, c.day);
        const platform::LocalTime t = platform::LocalTimeOf(days * 86400 + 43200, 250);
        const std::int64_t shown = DaysOf(t.year, t.month, t.day);
        EXPECT_LE(std::abs(shown - days), 1) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(t.dayOfWeek, (shown + 4) % 7) << "1970-01-01 was a Thursday";
        EXPECT_EQ(t.millisecond, 250);
    }
}

TEST(ClockTest, TheTickCountGoesOnInMilliseconds)
{
    const std::uint32_t start = platform::TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const std::uint32_t elapsed = platform::TickCount() - start; // wraps as the system's does
    EXPECT_GE(elapsed, 100u);
    EXPECT_LT(elapsed, 5000u);
}

} // namespace
