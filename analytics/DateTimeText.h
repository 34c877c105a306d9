#pragma once

#include <cstdint>
#include <string>

namespace usage_analytics {

// The local time of a moment as "YYYY-MM-DD hh:mm:ss.fff", the form every date-time of the
// analytics messages takes; `fraction` gives the three digits after the point (0 to 999).
std::string DateTimeText(std::int64_t secondsSinceEpoch, std::int64_t fraction);

} // namespace usage_analytics
