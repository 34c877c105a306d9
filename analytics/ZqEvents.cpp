/*
 * Maps each enumeration of the event catalogue to its text through fixed tables indexed by the
 * enumerator's integer value. Text does the shared bounds check and raises TrackerError, tagged
 * with the given function name, for any value outside its table. ZqIoType uses its own two-value
 * check instead of a table.
 */
#include "analytics/ZqEvents.h"

#include "analytics/TrackerError.h"

#include <array>

namespace usage_analytics {

namespace {

template <typename Enum, std::size_t N>
std::string Text(Enum value, const std::array<const char*, N>& texts, const char* function,
                 int line, const std::string& prefix, const std::string& suffix)
{
    // The enum is converted to int32 so that a value forced outside the enumerators, negative ones
    // included, is caught here: ToString(static_cast<ZqCurrency>(11)) raises "Unknown currency
    // [11]!".
    const auto index = static_cast<std::int32_t>(value);
    if (index < 0 || static_cast<std::size_t>(index) >= N)
        throw TrackerError("UsageTrackerImpl", function, line,
                           prefix + std::to_string(index) + suffix);
    return texts[static_cast<std::size_t>(index)];
}

} // namespace

std::string ToString(ZqEventKind value)
{
    // Entries follow the enumerator order in ZqEvents.h, one per enumerator. Inserting or
    // reordering an enumerator without the matching table entry shifts every later text.
    static constexpr std::array<const char*, 15> kTexts = {
        "Activity", "PaLaunchPal", "Login",  "Click",   "View",
        "Cashier",  "Share",       "Task",   "File",    "Order",
        "Payment",  "Uninstall",   "Update", "Crashed", "AppOpenNotification"};
    // The same order fixes the context-property slots; Task, for example, is index 7 in both.
    return Text(value, kTexts, "toString", 450, "Unknown Event [", "]!");
}

std::string ToString(ZqUserType value)
{
    static constexpr std::array<const char*, 12> kTexts = {
        "unknown", "mobilephone", "email", "weixin",      "qq",     "deviceid",
        "baidu",   "huawei",      "apple", "valkouserid", "google", "facebook"};
    return Text(value, kTexts, "userType", 575, "Unknown user type [", "]!");
}

std::string ToString(ZqTaskResult value)
{
    static constexpr std::array<const char*, 4> kTexts = {"Success", "Cancelled", "Fail",
                                                          "Unknown"};
    return Text(value, kTexts, "toString", 593, "Unknown task result [", "]!");
}

std::string ToString(ZqClickType value)
{
    static constexpr std::array<const char*, 5> kTexts = {"Button", "Banner", "Tutorial", "File",
                                                          "Others"};
    return Text(value, kTexts, "toString", 689, "Unknown ClickType [", "]!");
}

std::string ToString(ZqIoType value)
{
    const auto index = static_cast<std::int32_t>(value);
    // Only 0 and 1 are accepted, and the message does not carry the rejected value.
    if (index != 0 && index != 1)
        throw TrackerError("UsageTrackerImpl", "toString", 1062, "the io type is invalid");
    return index == 0 ? "Input" : "Output";
}

std::string ToString(ZqCurrency value)
{
    // There are eleven codes for eleven enumerators. N comes from the array type, so the bound
    // follows the table size.
    static constexpr std::array<const char*, 11> kTexts = {"CNY", "USD", "EUR", "HKD", "TWD", "MOP",
                                                           "SGD", "JPY", "KRW", "INR", "GBP"};
    return Text(value, kTexts, "toString", 1215, "Unknown currency [", "]!");
}

std::string ToString(ZqPaidPlatform value)
{
    static constexpr std::array<const char*, 7> kTexts = {
        "Alipay", "WeChatPay", "PayPal", "Tenpay", "CIECC", "GooglePay", "ChinaUnionPay"};
    return Text(value, kTexts, "toString", 1328, "Unknown paid platform [", "]!");
}

std::string ToString(ZqIapType value)
{
    static constexpr std::array<const char*, 4> kTexts = {"Consumable", "NonConsumable",
                                                          "AutoRenewable", "NonRenewable"};
    return Text(value, kTexts, "toString", 1349, "Unknown zqIapType [", "]!");
}

std::string ToString(ZqUpdateOp value)
{
    static constexpr std::array<const char*, 5> kTexts = {
        "UpdateCheck", "DownloadStart", "DownloadEnd", "UpgrateStart", "UpgrateEnd"};
    return Text(value, kTexts, "toString", 1541, "Unknown ZqUpdateOp [", "]!");
}

std::string ToString(ZqUpdateResult value)
{
    // Success and Cancelled share texts and indices with ZqTaskResult, but the later values
    // differ: Fail is 3 here and 2 there.
    static constexpr std::array<const char*, 6> kTexts = {"Success", "Cancelled", "Timeout",
                                                          "Fail",    "Latest",    "Updateable"};
    return Text(value, kTexts, "toString", 1568, "Unknown ZqUpdateResult [", "]!");
}

} // namespace usage_analytics
