#pragma once

#include <cstdint>
#include <string>

namespace usage_analytics {

// How the collector treats a user profile property.
enum class UserPropertyOperation : std::int32_t {
    None = 0,
    SetOnce = 1,
    Increment = 2,
    Set = 3,
    Append = 4
};

// The login user info of a login event, as far as the profile is concerned. The three time
// values are seconds since 1970-01-01 UTC; 0 or less means "not given".
struct ZqLoginUserInfo {
    std::string userId;
    std::string userName;
    std::int32_t userType = 0;
    std::string nickname;
    std::string portrait;
    std::string mobilePhone;
    std::string email;
    std::string weixin;
    std::string qq;
    std::string did;
    std::int64_t created = 0;
    std::int64_t lastLogin = 0;
    std::string lastIp;
    std::int32_t vipLevel = 0;
    std::int64_t vipEndDate = 0;
};

// Writes user profile properties, each as its own profile message, with the operation its name
// has in a fixed table. Refusals raise TrackerError.
namespace NativeUserTracker {

UserPropertyOperation GetUserPropertyOperation(const std::string& name);

void ProfileUserPropertyString(const std::string& name, const std::string& text);
void ProfileUserPropertyNumber(const std::string& name, std::int32_t value);
void ProfileUserPropertyNumber(const std::string& name, double value);
// The corrected current time of the location-and-time service, as local date-time text.
void ProfileUserPropertyDateTime(const std::string& name);
// A given moment (seconds since 1970-01-01 UTC) as local date-time text.
void ProfileUserPropertyDateTime(const std::string& name, std::int64_t secondsSinceEpoch,
                                 std::int64_t milliseconds = 0);

// The login user info and the location found so far; returns how many properties it wrote.
std::int32_t ProfileUserInfo(const ZqLoginUserInfo& info);

} // namespace NativeUserTracker

} // namespace usage_analytics
