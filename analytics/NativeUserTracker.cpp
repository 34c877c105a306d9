/*
 * Maps user-profile property names to the one operation each allows and sends the value through
 * the matching Sdk call. A fixed table says which names are set once, incremented or set. Typed
 * entry points for text, numbers and date-times pick the call by that operation. They throw
 * TrackerError when the value's type can't take the operation or the name isn't listed.
 * ProfileUserInfo writes a logged-in user's details and the current location through these entry
 * points and counts the properties it sends.
 */
#include "analytics/NativeUserTracker.h"

#include "analytics/DateTimeText.h"
#include "analytics/Sdk.h"
#include "analytics/TrackerError.h"
#include "analytics/ZqLocationTime.h"

#include <unordered_map>

namespace usage_analytics::NativeUserTracker {

namespace {

constexpr const char* kFile = "NativeUserTracker";

// Every rejection goes through here, so a caller always sees a TrackerError carrying this file's
// name, the function and the message.
[[noreturn]] void Raise(const char* function, int line, const std::string& message)
{
    throw TrackerError(kFile, function, line, message);
}

std::string NotSupported(const std::string& name)
{
    return "Not supported user property [" + name + "]!";
}

// The language initializes a function-local static once, even when several threads make the first
// call at the same time.
const std::unordered_map<std::string, UserPropertyOperation>& PropertyTable()
{
    // Built once, on first use; never changed afterwards.
    static const std::unordered_map<std::string, UserPropertyOperation> table = [] {
        std::unordered_map<std::string, UserPropertyOperation> names;
        for (const char* name : {"$first_visit_time", "zq_first_visit_date", "$ios_install_source",
                                 "zq_first_paid_date"})
            names[name] = UserPropertyOperation::SetOnce;
        for (const char* name : {"zq_visit_count", "zq_paid_count", "zq_consumption"})
            names[name] = UserPropertyOperation::Increment;
        for (const char* name : {"zq_label",
                                 "zq_os",
                                 "zq_os_version",
                                 "zq_manufacturer",
                                 "zq_model",
                                 "zq_app_store",
                                 "zq_app_platform",
                                 "zq_last_app_id",
                                 "zq_last_app_version",
                                 "zq_carrier",
                                 "zq_last_visit_date",
                                 "aurora_pushid",
                                 "zq_user_id",
                                 "zq_user_name",
                                 "zq_user_type",
                                 "zq_user_nickname",
                                 "zq_user_portrait",
                                 "zq_user_mobilephone",
                                 "zq_user_email",
                                 "zq_user_weixin",
                                 "zq_user_qq",
                                 "zq_user_did",
                                 "zq_user_created",
                                 "zq_user_last_login",
                                 "zq_user_last_ip",
                                 "zq_user_vip_level",
                                 "zq_user_vip_enddate",
                                 "idfa",
                                 "imei",
                                 "android_id",
                                 "oaid",
                                 "zq_ip",
                                 "zq_country_code",
                                 "zq_country",
                                 "zq_province",
                                 "zq_city",
                                 "zq_last_paid_date"})
            names[name] = UserPropertyOperation::Set;
        return names;
    }();
    return table;
}

} // namespace

UserPropertyOperation GetUserPropertyOperation(const std::string& name)
{
    const auto& table = PropertyTable();
    const auto found = table.find(name);
    // A name outside the table gives None, which every entry point rejects as not supported.
    return found == table.end() ? UserPropertyOperation::None : found->second;
}

void ProfileUserPropertyString(const std::string& name, const std::string& text)
{
    // Every case either returns or throws through the noreturn Raise, so no case falls into the
    // next one and the final Raise is reached only for None.
    switch (GetUserPropertyOperation(name)) {
    case UserPropertyOperation::SetOnce:
        return Sdk::ProfileSetOnce(name, text);
    case UserPropertyOperation::Increment:
        // Text can't be added up, so a counter name given text is refused.
        Raise("ProfileUserPropertyString", 141,
              "user property [" + name + "] is string type value, it cannot be accumulated!");
    case UserPropertyOperation::Set:
        return Sdk::ProfileSet(name, text);
    case UserPropertyOperation::Append:
        return Sdk::ProfileAppend(name, text);
    case UserPropertyOperation::None:
        break;
    }
    Raise("ProfileUserPropertyString", 144, NotSupported(name));
}

void ProfileUserPropertyNumber(const std::string& name, std::int32_t value)
{
    switch (GetUserPropertyOperation(name)) {
    case UserPropertyOperation::SetOnce:
        return Sdk::ProfileSetOnce(name, value);
    case UserPropertyOperation::Increment:
        // The 32-bit integer goes to the Sdk's name-and-value increment; the double overload below
        // wraps its value in a PropertySet instead.
        return Sdk::ProfileIncrement(name, value);
    case UserPropertyOperation::Set:
        return Sdk::ProfileSet(name, value);
    case UserPropertyOperation::Append:
        // A number can't be appended to a list, so the call is refused.
        Raise("ProfileUserPropertyNumber", 164,
              "user property [" + name + "] is number value, it cannot be append to list!");
    case UserPropertyOperation::None:
        break;
    }
    Raise("ProfileUserPropertyNumber", 167, NotSupported(name));
}

void ProfileUserPropertyNumber(const std::string& name, double value)
{
    switch (GetUserPropertyOperation(name)) {
    case UserPropertyOperation::SetOnce:
        return Sdk::ProfileSetOnce(name, value);
    case UserPropertyOperation::Increment: {
        // The double increment passes through a PropertySet that holds just this one name and
        // value.
        PropertySet properties;
        properties.SetNumber(name, value);
        return Sdk::ProfileIncrement(properties);
    }
    case UserPropertyOperation::Set:
        return Sdk::ProfileSet(name, value);
    case UserPropertyOperation::Append:
        Raise("ProfileUserPropertyNumber", 191,
              "user property [" + name + "] is number value, it cannot be append to list!");
    case UserPropertyOperation::None:
        break;
    }
    Raise("ProfileUserPropertyNumber", 194, NotSupported(name));
}

void ProfileUserPropertyDateTime(const std::string& name, std::int64_t secondsSinceEpoch,
                                 std::int64_t milliseconds)
{
    // The text is stored without enclosing quotes: the JSON writer quotes it once.
    PropertySet properties;
    // The text is formatted before the operation is checked, so an unsupported name still goes
    // through the time conversion before the throw.
    properties.SetDateTime(name, DateTimeText(secondsSinceEpoch, milliseconds));
    switch (GetUserPropertyOperation(name)) {
    case UserPropertyOperation::SetOnce:
        // Set-once and set receive the whole PropertySet built above, not a name and a value.
        return Sdk::ProfileSetOnce(properties);
    case UserPropertyOperation::Increment:
        Raise("ProfileUserPropertyDateTime", 253,
              "user property [" + name + "] is date-time value, it cannot be accumulated!");
    case UserPropertyOperation::Set:
        return Sdk::ProfileSet(properties);
    case UserPropertyOperation::Append:
        Raise("ProfileUserPropertyDateTime", 256,
              "user property [" + name + "] is date-time value, it cannot be append to list!");
    case UserPropertyOperation::None:
        break;
    }
    Raise("ProfileUserPropertyDateTime", 259, NotSupported(name));
}

void ProfileUserPropertyDateTime(const std::string& name)
{
    std::int64_t seconds = 0;
    std::int64_t milliseconds = 0;
    // The current time comes from ZqLocationTime, split into whole seconds and milliseconds.
    ZqLocationTime::GetInstance().NowParts(seconds, milliseconds);
    ProfileUserPropertyDateTime(name, seconds, milliseconds);
}

std::int32_t ProfileUserInfo(const ZqLoginUserInfo& info)
{
    std::int32_t written = 0;
    // These three are always written, even when empty, so the count starts at 3.
    ProfileUserPropertyString("zq_user_id", info.userId);
    ProfileUserPropertyString("zq_user_name", info.userName);
    ProfileUserPropertyNumber("zq_user_type", info.userType);
    written += 3;
    const std::pair<const char*, const std::string*> texts[] = {
        {"zq_user_nickname", &info.nickname},
        {"zq_user_portrait", &info.portrait},
        {"zq_user_mobilephone", &info.mobilePhone},
        {"zq_user_email", &info.email},
        {"zq_user_weixin", &info.weixin},
        {"zq_user_qq", &info.qq},
        {"zq_user_did", &info.did}};
    // Empty optional texts are skipped and not counted.
    for (const auto& [name, text] : texts) {
        if (text->empty())
            continue;
        ProfileUserPropertyString(name, *text);
        ++written;
    }
    // The three moments carry their own time, not the time of this call.
    if (info.created > 0) {
        // Each moment is written only when it is positive, with the info value as its seconds.
        ProfileUserPropertyDateTime("zq_user_created", info.created);
        ++written;
    }
    if (!info.lastIp.empty()) {
        ProfileUserPropertyString("zq_user_last_ip", info.lastIp);
        ++written;
    }
    if (info.lastLogin > 0) {
        ProfileUserPropertyDateTime("zq_user_last_login", info.lastLogin);
        ++written;
    }
    // Like the first three, the VIP level is always written.
    ProfileUserPropertyNumber("zq_user_vip_level", info.vipLevel);
    ++written;
    if (info.vipEndDate > 0) {
        ProfileUserPropertyDateTime("zq_user_vip_enddate", info.vipEndDate);
        ++written;
    }
    ZqLocationTime& location = ZqLocationTime::GetInstance();
    location.Now(); // lets a first answer still being handled land
    // Each place is copied out as a string here, after the Now call above.
    const std::pair<const char*, std::string> places[] = {
        {"zq_ip", location.Ip()},
        {"zq_country", location.Country()},
        {"zq_country_code", location.CountryCode()},
        {"zq_province", location.Province()},
        {"zq_city", location.City()}};
    // Location parts the locator hasn't filled in are left out.
    for (const auto& [name, text] : places) {
        if (text.empty())
            continue;
        ProfileUserPropertyString(name, text);
        ++written;
    }
    // With only the required fields and no known location the result is 4; with every field and
    // all five places it is 20. An exception from any call leaves the earlier properties sent and
    // returns no count.
    return written;
}

} // namespace usage_analytics::NativeUserTracker
