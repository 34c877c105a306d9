/*
 * Declares the catalogue of event kinds, the enumerations used by event fields, and one plain
 * struct per event payload, plus the ToString functions that turn each enumerator into its text.
 * Enumerators are numbered from 0 in declaration order. The tables in ZqEvents.cpp and the slot
 * numbers of ZqContextProperties both depend on that order.
 */
#pragma once

#include "analytics/NativeUserTracker.h"

#include <cstdint>
#include <optional>
#include <string>

namespace usage_analytics {

// The event catalogue of the tracker facade. Optional numbers and enumerations are absent when
// not given; optional texts are left out when empty.
enum class ZqEventKind : std::int32_t {
    // Activity is 0, and each kind's value is also its ZqContextProperties slot; Task (7) is the
    // slot AnalyticsIntegration casts for task events.
    Activity,
    Launch,
    Login,
    Click,
    View,
    Cashier,
    Share,
    Task,
    File,
    Order,
    Payment,
    Uninstall,
    Update,
    Crashed,
    AppOpenNotification
};
enum class ZqUserType : std::int32_t {
    Unknown,
    MobilePhone,
    Email,
    Weixin,
    QQ,
    DeviceId,
    Baidu,
    Huawei,
    Apple,
    ValkoUserId,
    Google,
    Facebook
};
// Unknown is a real result with its own text, distinct from an optional result that is left empty.
enum class ZqTaskResult : std::int32_t { Success, Cancelled, Fail, Unknown };
enum class ZqClickType : std::int32_t { Button, Banner, Tutorial, File, Others };
enum class ZqIoType : std::int32_t { Input, Output };
enum class ZqCurrency : std::int32_t { CNY, USD, EUR, HKD, TWD, MOP, SGD, JPY, KRW, INR, GBP };
enum class ZqPaidPlatform : std::int32_t {
    Alipay,
    WeChatPay,
    PayPal,
    Tenpay,
    CIECC,
    GooglePay,
    ChinaUnionPay
};
enum class ZqIapType : std::int32_t { Consumable, NonConsumable, AutoRenewable, NonRenewable };
enum class ZqUpdateOp : std::int32_t {
    UpdateCheck,
    DownloadStart,
    DownloadEnd,
    UpgrateStart,
    UpgrateEnd
};
enum class ZqUpdateResult : std::int32_t { Success, Cancelled, Timeout, Fail, Latest, Updateable };

// Their texts; a value out of range raises TrackerError ("toString", or "userType").
std::string ToString(ZqEventKind value);
std::string ToString(ZqUserType value);
std::string ToString(ZqTaskResult value);
std::string ToString(ZqClickType value);
std::string ToString(ZqIoType value);
std::string ToString(ZqCurrency value);
std::string ToString(ZqPaidPlatform value);
std::string ToString(ZqIapType value);
std::string ToString(ZqUpdateOp value);
std::string ToString(ZqUpdateResult value);

struct ZqEventClick {
    std::string aname, name;
    // This field is not optional, so an event built without a click type carries Button.
    ZqClickType clickType = ZqClickType::Button;
    std::string title, module, position;
    // A tab index of 0 is present; only an empty optional is absent.
    std::optional<std::int32_t> tabIndex;
    std::string tabName;
    std::optional<std::int32_t> bannerIndex;
    std::string bannerName;
};

struct ZqEventView {
    std::string aname, name, title, position;
};

struct ZqEventCashier {
    std::string aname, name, title, position, scene, subitem;
};

struct ZqEventShare {
    std::string aname, channel, position, sharedName;
    std::optional<ZqTaskResult> result;
};

struct ZqEventTask {
    std::string aname, name, reason;
    std::optional<float> elapsed; // seconds
    std::optional<ZqTaskResult> result;
};

struct ZqEventFile {
    std::string aname, name;
    std::optional<ZqIoType> io;
    std::string extension;
    std::optional<float> size;
    std::optional<std::int32_t> duration;
    std::optional<float> fps, bps;
    std::optional<std::int32_t> width, height, depth;
    std::optional<ZqTaskResult> result;
};

struct ZqEventOrder {
    std::string orderId, subitem, sku, suitId;
    std::optional<ZqCurrency> currency;
    // Both amounts are plain floats, so they are always present and 0 when not set, unlike the
    // optional currency and campaign code.
    float originalAmount = 0;
    std::optional<std::int32_t> campaignCode;
    std::string voucherId;
    float paidAmount = 0;
};

struct ZqEventPayment {
    std::string orderId, subitem, sku;
    // Reuses Order's fields and adds usedVoucherId, paidPlatform, result and iapType; every
    // enumeration here is optional.
    std::optional<ZqCurrency> currency;
    float originalAmount = 0;
    std::optional<std::int32_t> campaignCode;
    std::string voucherId, usedVoucherId;
    float paidAmount = 0;
    std::optional<ZqPaidPlatform> paidPlatform;
    std::string suitId;
    std::optional<ZqTaskResult> result;
    std::optional<ZqIapType> iapType;
};

struct ZqEventUpdate {
    // The operation always has a value, UpdateCheck by default, while result and elapsed may be
    // absent.
    ZqUpdateOp operation = ZqUpdateOp::UpdateCheck;
    std::optional<ZqUpdateResult> result;
    std::optional<float> elapsed;
};

struct ZqAppOpenNotification {
    // All fields are texts, so each one is left out when empty.
    std::string msgTitle, msgContent, linkUrl, planId, audienceId, planStrategyId, planType,
        strategyUnitId;
};

} // namespace usage_analytics
