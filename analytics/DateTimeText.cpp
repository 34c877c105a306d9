/*
 * Formats a moment as local date and time with a millisecond part; the fraction is zero-padded to
 * at least three digits, so 7 prints as ".007".
 */
#include "analytics/DateTimeText.h"

#include "platform/Clock.h"

#include <cstdio>

namespace usage_analytics {

std::string DateTimeText(std::int64_t secondsSinceEpoch, std::int64_t fraction)
{
    const platform::LocalTime local = platform::LocalTimeOf(secondsSinceEpoch);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", local.year, local.month,
                  local.day, local.hour, local.minute, local.second, static_cast<long>(fraction));
    return text;
}

} // namespace usage_analytics
