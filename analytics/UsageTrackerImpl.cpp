/*
 * Implements the tracker facade on top of the analytics core Sdk. init checks the app names,
 * places the data folder and identity file, loads or renews the stored identity, opens the debug
 * log and starts the core with a staging file. It then registers properties for every event and
 * starts the upload worker, and it must run before any track call. Each track method checks its
 * record, raising TrackerError on a refusal, builds a PropertySet and hands it to the core.
 * Profile updates go through NativeUserTracker and are added to the worker's pending count by
 * hand.
 */
#include "analytics/UsageTrackerImpl.h"

#include "analytics/DateTimeText.h"
#include "analytics/DeviceEnvironment.h"
#include "analytics/DeviceIdentity.h"
#include "analytics/NativeUserTracker.h"
#include "analytics/PropertySet.h"
#include "analytics/Sdk.h"
#include "analytics/TrackerError.h"
#include "analytics/ZqContextProperties.h"
#include "analytics/ZqLocationTime.h"
#include "platform/Clock.h"
#include "platform/SystemInfo.h"
#include "util/TextConversion.h"

#include <cstdio>

namespace usage_analytics {

namespace {

// Stored as the file in every TrackerError raised from this file.
constexpr const char* kFile = "UsageTrackerImpl";
// A fixed text sent unchanged as $ios_install_source by trackActivity and by the first-visit
// profile.
constexpr const char* kInstallSource = "android_id=123##imei=1234##mac=123";

// Every refusal in this file goes through here. The line argument becomes TrackerError::Line, and
// [[noreturn]] lets callers skip an else branch after a failed check.
[[noreturn]] void Raise(const char* function, int line, const std::string& message)
{
    throw TrackerError(kFile, function, line, message);
}

// An empty text counts as not given: the key is left out, never sent as "". For example, an empty
// click.aname produces no zq_aname key.
void SetOptional(PropertySet& properties, const std::string& key, const std::string& text)
{
    if (!text.empty())
        properties.SetString(key, text);
}

// An empty optional leaves the key out. A floating value is sent as double, and any other value is
// cast to int32. For example, 2.5f is sent as 2.5 and an integer 7 as 7.
template <typename Number>
void SetOptionalNumber(PropertySet& properties, const std::string& key,
                       const std::optional<Number>& value)
{
    if (!value)
        return;
    if constexpr (std::is_floating_point_v<Number>)
        properties.SetNumber(key, static_cast<double>(*value));
    else
        properties.SetNumber(key, static_cast<std::int32_t>(*value));
}

// "zq_result" as tasks and files send it: only Success, Cancelled and Fail.
void SetTaskResult(PropertySet& properties, const std::string& key,
                   const std::optional<ZqTaskResult>& result)
{
    // No result, or any other value such as one outside these three, leaves the key out rather
    // than raising.
    if (result && (*result == ZqTaskResult::Success || *result == ZqTaskResult::Cancelled ||
                   *result == ZqTaskResult::Fail))
        properties.SetString(key, ToString(*result));
}

// The debug log's time: the current local time, the seconds modulo 1000 as the fraction.
std::string NowText()
{
    // For example, 5,123,456 ms gives 5,123 s, and 5,123 % 1000 gives 123 as the fraction.
    const std::int64_t seconds = platform::UnixTimeMilliseconds() / 1000;
    return DateTimeText(seconds, seconds % 1000);
}

std::string Amount(float amount)
{
    // A "%f" rendering of a float fits in 64 bytes, at most 39 integer digits plus six decimals,
    // so snprintf never truncates. For example, -1.5 is rendered as "-1.500000".
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(amount));
    return text;
}

} // namespace

// Only stores the names. The checks for empty names happen in init, so empty values are accepted
// here and refused there.
UsageTrackerImpl::UsageTrackerImpl(std::string appName, std::string appVersion,
                                   std::string appStore, std::string downloadAppId,
                                   std::string downloadAppVersion)
    : m_AppName(std::move(appName))
    , m_AppVersion(std::move(appVersion))
    , m_AppStore(std::move(appStore))
    , m_DownloadAppId(std::move(downloadAppId))
    , m_DownloadAppVersion(std::move(downloadAppVersion))
{
}

// The debug log is released first. Shutdown then stops and joins the worker, uploads what is still
// pending with up to three tries, and shuts the core down.
UsageTrackerImpl::~UsageTrackerImpl()
{
    m_DebugLog.reset();
    m_Worker.Shutdown();
}

// An empty URL is ignored and the earlier value kept. If none was ever set, init builds one from
// the collector base.
void UsageTrackerImpl::SetServerUrl(const std::string& url)
{
    if (!url.empty())
        m_ServerUrl = url;
}

// Unlike the other setters, an empty base is stored. init appends the project path to whatever is
// here.
void UsageTrackerImpl::SetCollectorBase(const std::string& base)
{
    m_CollectorBase = base;
}

void UsageTrackerImpl::SetDebugLogPath(const std::string& path)
{
    if (!path.empty())
        m_DebugLogPath = path;
}

void UsageTrackerImpl::SetLocaleText(const std::string& locale)
{
    if (!locale.empty())
        m_LocaleText = locale;
}

// m_Debug is cleared on every init. From here on, the debug log writes in Send and trackActivity
// are skipped, and the server URL below takes the "pc" project path.
void UsageTrackerImpl::init()
{
    m_Debug = false;
    if (m_AppName.empty())
        Raise("init", 241, "appName is empty");
    if (m_AppVersion.empty())
        Raise("init", 245, "appVersion is empty");
    if (m_AppStore.empty())
        Raise("init", 249, "appStore is empty");
    // Resets the pending count to zero by adding its negative, for example 5 + (-5) = 0. This runs
    // before any track call of this run.
    m_Worker.AddPending(-m_Worker.Pending());

    const std::string named = ReadSetIniIdentityPath();
    // A configured identity path is used only if it contains a separator. Otherwise the default is
    // <base>/ZQLocal/<appName>/<appName>_ZQSConfigure.ini.
    if (named.empty() || named.find(kPathSeparator) == std::string::npos) {
        m_DataFolder = GetBaseFolder() + kPathSeparator + "ZQLocal" + kPathSeparator + m_AppName +
                       kPathSeparator;
        EnsureFolder(m_DataFolder);
        m_IdentityFile = m_DataFolder + m_AppName + "_ZQSConfigure.ini";
    } else {
        // The folder is everything up to and including the last separator; with "/" as separator,
        // "a/b/id.ini" gives "a/b/".
        m_DataFolder = named.substr(0, named.rfind(kPathSeparator) + 1);
        EnsureFolder(m_DataFolder);
        m_IdentityFile = named;
    }

    // Only when SetServerUrl supplied nothing.
    if (m_ServerUrl.empty()) {
        m_ServerUrl = m_CollectorBase + (m_Debug ? "/sa?project=my_project" : "/sa?project=pc");
    }
    LoadIdentity(m_Identity, m_IdentityFile);
    // The stored identity is reused only if it was made for this same server URL and has a
    // distinct id. Otherwise the user id is cleared, a fresh distinct id is made, and the result
    // is saved at once.
    if (m_Identity.storedServerUrl != m_ServerUrl || m_Identity.distinctId.empty()) {
        // A new collector starts a new anonymous identity.
        m_Identity.userId.clear();
        m_Identity.loggedIn = false;
        m_Identity.distinctId = NewDistinctId();
        m_Identity.storedServerUrl = m_ServerUrl;
        SaveIdentity(m_Identity, m_IdentityFile);
    }
    // Keeps the rule that a logged-in identity always has a user id: a stored login flag without
    // one is dropped.
    if (m_Identity.userId.empty())
        m_Identity.loggedIn = false;

    if (m_DebugLogPath.empty())
        m_DebugLogPath = m_DataFolder + m_AppName + "_ZQSLog.txt";
    m_DebugLog = std::make_unique<DebugLogFile>();
    m_DebugLog->Open(m_DebugLogPath);

    // The record queue's staging file sits beside the identity file.
    const std::string staging = m_DataFolder + m_AppName + "_ZQSRecords.txt";
    // The core is started under the login user id when logged in, and under the anonymous distinct
    // id otherwise.
    const std::string& distinctId = m_Identity.loggedIn ? m_Identity.userId : m_Identity.distinctId;
    // On failure nothing after this runs: no properties are registered and the worker is not
    // started.
    if (!Sdk::Init(staging, m_ServerUrl, distinctId, m_Identity.loggedIn))
        Raise("init", m_Identity.loggedIn ? 329 : 336, "usage_analytics::Sdk::Init is failed");

    const OsNameAndVersion os = GetOsNameAndVersion();
    const LocaleTexts locale = GetLocaleTexts(m_LocaleText);
    // Registered once with the core. Optional download-app fields and zq_user_id are added only
    // when non-empty.
    PropertySet super;
    super.SetString("zq_app_id", m_AppName);
    super.SetString("$app_version", m_AppVersion);
    super.SetString("zq_app_store", m_AppStore);
    SetOptional(super, "zq_dlapp_id", m_DownloadAppId);
    SetOptional(super, "zq_dlapp_version", m_DownloadAppVersion);
    super.SetString("zq_app_platform", os.name);
    super.SetString("zq_track_type", "Client");
    super.SetString("zq_sdk_version", "3.2");
    super.SetString("zq_sdk", "WindowsCPP");
    super.SetString("$os", os.name);
    super.SetString("$os_version", os.version);
    super.SetString("zq_l10n_locale", locale.locale);
    super.SetString("zq_l10n_language", locale.language);
    super.SetString("zq_l10n_country", locale.country);
    // Without a display (a headless machine) the screen's size is not known and left out.
    if (const auto screen = platform::PrimaryScreenSize()) {
        super.SetNumber("$screen_height", screen->height);
        super.SetNumber("$screen_width", screen->width);
    }
    SetOptional(super, "zq_user_id", m_Identity.userId);
    Sdk::RegisterSuperProperties(super);

    // Uninstall details are written into the same identity file.
    SaveUninstallInfo(m_IdentityFile, m_AppStore, m_AppName, m_AppVersion);
    // Started last, so the worker only flushes once the core has been initialised.
    m_Worker.Start();
}

// The common tail of most events. The event is recorded in the core and written to the debug log
// only when debugging. Then, with immediate set, up to three flushes run now on the calling
// thread; otherwise the event is counted pending for the worker's next cycle.
void UsageTrackerImpl::Send(ZqEventKind kind, const std::string& eventName, PropertySet& properties,
                            bool immediate)
{
    Sdk::Track(eventName, properties);
    if (m_Debug && m_DebugLog)
        m_DebugLog->Write(NowText(), ToString(kind), properties.ToJson());
    m_Worker.RequestUpload(immediate);
}

// Sets nine profile properties and counts exactly nine pending, so the count passed to AddPending
// must change whenever the list does.
void UsageTrackerImpl::FirstVisitProfile()
{
    const OsNameAndVersion os = GetOsNameAndVersion();
    NativeUserTracker::ProfileUserPropertyDateTime("$first_visit_time");
    NativeUserTracker::ProfileUserPropertyDateTime("zq_first_visit_date");
    NativeUserTracker::ProfileUserPropertyString("zq_os", os.name);
    NativeUserTracker::ProfileUserPropertyString("zq_os_version", os.version);
    NativeUserTracker::ProfileUserPropertyString("zq_app_store", m_AppStore);
    NativeUserTracker::ProfileUserPropertyString("zq_app_platform", os.name);
    NativeUserTracker::ProfileUserPropertyString("zq_last_app_id", m_AppName);
    NativeUserTracker::ProfileUserPropertyString("zq_last_app_version", m_AppVersion);
    NativeUserTracker::ProfileUserPropertyString("$ios_install_source", kInstallSource);
    m_Worker.AddPending(9);
}

// Recorded through TrackInstallation rather than Send, so this method writes its own debug line
// and makes its own immediate upload request after the first-visit profile.
void UsageTrackerImpl::trackActivity(const ZqContextProperties& context)
{
    PropertySet properties;
    AddContextProperties(properties, static_cast<int>(ZqEventKind::Activity), context);
    SetOptional(properties, "zq_app_store", m_AppStore);
    SetOptional(properties, "zq_app_id", m_AppName);
    SetOptional(properties, "$app_version", m_AppVersion);
    properties.SetString("$ios_install_source", kInstallSource);
    SetOptional(properties, "$user_agent", BuildUserAgent());
    const OsNameAndVersion os = GetOsNameAndVersion();
    properties.SetString("$os", os.name);
    properties.SetString("$os_version", os.version);
    Sdk::TrackInstallation("ZqEventActivity", properties);
    if (m_Debug && m_DebugLog)
        m_DebugLog->Write(NowText(), "Activity", properties.ToJson());
    FirstVisitProfile();
    m_Worker.RequestUpload(true);
}

void UsageTrackerImpl::trackLaunch(const ZqContextProperties& context)
{
    PropertySet properties;
    AddContextProperties(properties, static_cast<int>(ZqEventKind::Launch), context);
    // The launch event is uploaded immediately, before the profile updates below. Those four are
    // only counted pending and so wait for the worker's next cycle.
    Send(ZqEventKind::Launch, "ZqEventLaunch", properties, true);
    // The local time as text with the milliseconds 0, without enclosing quotes: the JSON writer
    // quotes it once.
    const std::string firstVisit = DateTimeText(platform::UnixTimeMilliseconds() / 1000, 0);
    NativeUserTracker::ProfileUserPropertyString("$first_visit_time", firstVisit);
    NativeUserTracker::ProfileUserPropertyDateTime("zq_first_visit_date");
    NativeUserTracker::ProfileUserPropertyDateTime("zq_last_visit_date");
    NativeUserTracker::ProfileUserPropertyNumber("zq_visit_count", 1);
    m_Worker.AddPending(4);
}

void UsageTrackerImpl::trackLogin(const ZqLoginUserInfo& user, bool success,
                                  const std::string& reason, const ZqContextProperties& context)
{
    // Refused before anything is recorded or saved.
    if (user.userId.empty())
        Raise("trackLogin", 607, "userId is empty");
    PropertySet properties;
    properties.SetString("zq_user_id", user.userId);
    properties.SetString("zq_login_id", user.userId);
    properties.SetString("zq_type", ToString(static_cast<ZqUserType>(user.userType)));
    properties.SetString("zq_result", success ? "Success" : "Fail");
    SetOptional(properties, "zq_reason", reason);
    AddContextProperties(properties, static_cast<int>(ZqEventKind::Login), context);
    // Recorded directly, not through Send, so no debug line is written. The upload request comes
    // at the end of this method, after the profile updates.
    Sdk::Track("ZqEventLogin", properties);

    // Already logged in: a signup is sent only for a different user. The same user again changes
    // nothing. For example, with "a" stored, a login by "b" sends a signup and stores "b".
    if (m_Identity.loggedIn && !m_Identity.userId.empty()) {
        if (user.userId != m_Identity.userId) {
            Sdk::TrackSignup(user.userId);
            m_Identity.userId = user.userId;
            m_Identity.distinctId = user.userId;
        }
    } else {
        Sdk::TrackSignup(user.userId); // also makes the core's identity a login id
        m_Identity.loggedIn = true;
        m_Identity.userId = user.userId;
        m_Identity.distinctId = user.userId;
    }
    // Saved on every login, even when the identity is unchanged.
    SaveIdentity(m_Identity, m_IdentityFile);
    PropertySet userId;
    userId.SetString("zq_user_id", user.userId);
    // Later events carry the new user's id.
    Sdk::RegisterSuperProperties(userId);

    FirstVisitProfile();
    // ProfileUserInfo returns how many profile messages it queued; that number is added to
    // pending.
    m_Worker.AddPending(NativeUserTracker::ProfileUserInfo(user));
    m_Worker.RequestUpload(true);
}

void UsageTrackerImpl::trackClick(const ZqEventClick& click, const ZqContextProperties& context)
{
    // Name is the only required field; every other field is sent only when given.
    if (click.name.empty())
        Raise("trackClick", 717, "zqEventClick.name is empty");
    PropertySet properties;
    properties.SetString("zq_name", click.name);
    properties.SetString("zq_click_type", ToString(click.clickType));
    SetOptional(properties, "zq_aname", click.aname);
    SetOptional(properties, "zq_title", click.title);
    SetOptional(properties, "zq_position", click.position);
    SetOptional(properties, "zq_module", click.module);
    SetOptional(properties, "zq_tab_name", click.tabName);
    SetOptionalNumber(properties, "zq_tab_index", click.tabIndex);
    SetOptional(properties, "zq_banner_name", click.bannerName);
    SetOptionalNumber(properties, "zq_banner_index", click.bannerIndex);
    AddContextProperties(properties, static_cast<int>(ZqEventKind::Click), context);
    // Deferred: uploaded by the worker's next cycle.
    Send(ZqEventKind::Click, "ZqEventClick", properties, false);
}

void UsageTrackerImpl::trackView(const ZqEventView& view, const ZqContextProperties& context)
{
    if (view.name.empty())
        Raise("trackView", 815, "zqEventView.name is empty");
    PropertySet properties;
    properties.SetString("zq_name", view.name);
    SetOptional(properties, "zq_aname", view.aname);
    SetOptional(properties, "zq_title", view.title);
    SetOptional(properties, "zq_position", view.position);
    AddContextProperties(properties, static_cast<int>(ZqEventKind::View), context);
    Send(ZqEventKind::View, "ZqEventView", properties, false);
}

void UsageTrackerImpl::trackCashier(const ZqEventCashier& cashier,
                                    const ZqContextProperties& context)
{
    if (cashier.name.empty())
        Raise("trackCashier", 869, "zqEventCashier.name is empty");
    PropertySet properties;
    properties.SetString("zq_name", cashier.name);
    SetOptional(properties, "zq_aname", cashier.aname);
    SetOptional(properties, "zq_title", cashier.title);
    SetOptional(properties, "zq_position", cashier.position);
    SetOptional(properties, "zq_scene", cashier.scene);
    SetOptional(properties, "zq_subitem", cashier.subitem);
    AddContextProperties(properties, static_cast<int>(ZqEventKind::Cashier), context);
    Send(ZqEventKind::Cashier, "ZqEventCashier", properties, false);
}

void UsageTrackerImpl::trackShare(const ZqEventShare& share, const ZqContextProperties& context)
{
    // Has no required field, so a record with every field empty still sends an event with only the
    // context.
    PropertySet properties;
    SetOptional(properties, "zq_aname", share.aname);
    SetOptional(properties, "zq_channel", share.channel);
    SetOptional(properties, "zq_position", share.position);
    SetOptional(properties, "zq_shared_name", share.sharedName);
    if (share.result)
        properties.SetString("zq_result", ToString(*share.result));
    AddContextProperties(properties, static_cast<int>(ZqEventKind::Share), context);
    Send(ZqEventKind::Share, "ZqEventShare", properties, false);
}

void UsageTrackerImpl::trackTask(const ZqEventTask& task, const ZqContextProperties& context)
{
    // A task must be named; elapsed and result are optional.
    if (task.name.empty())
        Raise("trackTask", 1002, "zqEventTask.name is empty");
    PropertySet properties;
    properties.SetString("zq_task_name", task.name);
    SetOptionalNumber(properties, "zq_task_elapsed", task.elapsed);
    SetTaskResult(properties, "zq_task_result", task.result);
    SetOptional(properties, "zq_aname", task.aname);
    SetOptional(properties, "zq_reason", task.reason);
    AddContextProperties(properties, static_cast<int>(ZqEventKind::Task), context);
    Send(ZqEventKind::Task, "ZqEventTask", properties, false);
}

void UsageTrackerImpl::trackFile(const ZqEventFile& file, const ZqContextProperties& context)
{
    // For files, aname is the required field, not name.
    if (file.aname.empty())
        Raise("trackFile", 1087, "zqEventFile.aname is empty");
    PropertySet properties;
    properties.SetString("zq_aname", file.aname);
    if (file.io)
        properties.SetString("zq_io", ToString(*file.io));
    SetTaskResult(properties, "zq_result", file.result);
    SetOptional(properties, "zq_name", file.name);
    SetOptional(properties, "zq_ext", file.extension);
    SetOptionalNumber(properties, "zq_size", file.size);
    SetOptionalNumber(properties, "zq_duration", file.duration);
    SetOptionalNumber(properties, "zq_fps", file.fps);
    SetOptionalNumber(properties, "zq_bps", file.bps);
    SetOptionalNumber(properties, "zq_width", file.width);
    SetOptionalNumber(properties, "zq_height", file.height);
    SetOptionalNumber(properties, "zq_depth", file.depth);
    AddContextProperties(properties, static_cast<int>(ZqEventKind::File), context);
    Send(ZqEventKind::File, "ZqEventFile", properties, false);
}

void UsageTrackerImpl::trackOrder(const ZqEventOrder& order, const ZqContextProperties& context)
{
    // Suit id and currency are required, and both amounts must be strictly positive: an amount of
    // 0 is refused too.
    if (order.suitId.empty())
        Raise("trackOrder", 1234, "zqEventOrder.zqSuitId is empty");
    if (!order.currency)
        Raise("trackOrder", 1238, "zqEventOrder.zqCurrency is nullptr");
    if (order.originalAmount <= 0)
        Raise("trackOrder", 1242, "zqEventOrder.originalAmount is less than zero");
    if (order.paidAmount <= 0)
        Raise("trackOrder", 1246, "zqEventOrder.originalAmount is less than zero");
    PropertySet properties;
    properties.SetString("zq_suit_id", order.suitId);
    properties.SetString("zq_currency", ToString(*order.currency));
    // The float amounts are widened to double for the core.
    properties.SetNumber("zq_paid_amount", static_cast<double>(order.paidAmount));
    properties.SetNumber("zq_original_amount", static_cast<double>(order.originalAmount));
    SetOptional(properties, "zq_order_id", order.orderId);
    SetOptional(properties, "zq_subitem", order.subitem);
    SetOptional(properties, "zq_sku", order.sku);
    SetOptionalNumber(properties, "zq_campaign_code", order.campaignCode);
    SetOptional(properties, "zq_voucher_id", order.voucherId);
    AddContextProperties(properties, static_cast<int>(ZqEventKind::Order), context);
    Send(ZqEventKind::Order, "ZqEventOrder", properties, false);
}

void UsageTrackerImpl::trackPayment(const ZqEventPayment& payment,
                                    const ZqContextProperties& context)
{
    // Unlike orders, payment amounts of 0 are accepted and only negative ones refused. The result
    // must be Success or Fail, so Cancelled is refused here even though tasks accept it.
    if (payment.orderId.empty())
        Raise("trackPayment", 1374, "zqEventPayment.zqOrderId is empty");
    if (payment.paidAmount < 0)
        Raise("trackPayment", 1379, "paidAmount = " + Amount(payment.paidAmount) + " is invalid");
    if (payment.originalAmount < 0)
        Raise("trackPayment", 1384,
              "originalAmount = " + Amount(payment.originalAmount) + " is invalid");
    if (!payment.result ||
        (*payment.result != ZqTaskResult::Success && *payment.result != ZqTaskResult::Fail))
        Raise("trackPayment", 1391, "zqEventPayment.result is invalid");
    if (!payment.paidPlatform)
        Raise("trackPayment", 1394, "zqEventPayment.paidPlatform is nullptr");
    if (!payment.currency)
        Raise("trackPayment", 1397, "zqEventPayment.currency is nullptr");
    PropertySet properties;
    properties.SetString("zq_order_id", payment.orderId);
    properties.SetString("zq_paid_platform", ToString(*payment.paidPlatform));
    properties.SetString("zq_currency", ToString(*payment.currency));
    properties.SetNumber("zq_paid_amount", static_cast<double>(payment.paidAmount));
    properties.SetNumber("zq_original_amount", static_cast<double>(payment.originalAmount));
    properties.SetString("zq_result", ToString(*payment.result));
    SetOptional(properties, "zq_suit_id", payment.suitId);
    if (payment.iapType)
        properties.SetString("zq_iap_type", ToString(*payment.iapType));
    SetOptional(properties, "zq_subitem", payment.subitem);
    SetOptional(properties, "zq_sku", payment.sku);
    SetOptional(properties, "zq_voucher_id", payment.voucherId);
    SetOptional(properties, "zq_used_voucher_id", payment.usedVoucherId);
    SetOptionalNumber(properties, "zq_campaign_code", payment.campaignCode);
    AddContextProperties(properties, static_cast<int>(ZqEventKind::Payment), context);
    // The payment is uploaded immediately. The four profile updates after it are counted pending
    // for the worker.
    Send(ZqEventKind::Payment, "ZqEventPayment", properties, true);
    NativeUserTracker::ProfileUserPropertyNumber("zq_paid_count", 1);
    // The paid amount is sent as the consumption value.
    NativeUserTracker::ProfileUserPropertyNumber("zq_consumption",
                                                 static_cast<double>(payment.paidAmount));
    NativeUserTracker::ProfileUserPropertyDateTime("zq_first_paid_date");
    NativeUserTracker::ProfileUserPropertyDateTime("zq_last_paid_date");
    m_Worker.AddPending(4);
}

void UsageTrackerImpl::trackUninstall(const std::string& reason, const ZqContextProperties& context)
{
    PropertySet properties;
    // Set even when the reason is empty, unlike the optional fields elsewhere.
    properties.SetString("zq_uninstall_reason", reason);
    AddContextProperties(properties, static_cast<int>(ZqEventKind::Uninstall), context);
    Send(ZqEventKind::Uninstall, "ZqEventUninstall", properties, true);
}

void UsageTrackerImpl::trackCrashed(const std::string& reason)
{
    PropertySet properties;
    properties.SetString("app_crashed_reason", reason);
    // No context properties, and the event is uploaded immediately.
    Send(ZqEventKind::Crashed, "AppCrashed", properties, true);
}

void UsageTrackerImpl::trackUpdate(const ZqEventUpdate& update, const ZqContextProperties& context)
{
    PropertySet properties;
    properties.SetString("zq_update_op", ToString(update.operation));
    switch (update.operation) {
    // For an update check, zq_update_result is always present, holding an empty string when no
    // result is given.
    case ZqUpdateOp::UpdateCheck:
        properties.SetString("zq_update_result",
                             update.result ? ToString(*update.result) : std::string());
        break;
    case ZqUpdateOp::DownloadEnd:
    // Download and upgrade ends require both result and elapsed. Raising here happens before Send,
    // so nothing is recorded. Any other operation sends only zq_update_op and the context.
    case ZqUpdateOp::UpgrateEnd: {
        const bool download = update.operation == ZqUpdateOp::DownloadEnd;
        if (!update.result)
            Raise("trackUpdate", download ? 1603 : 1623, "Unknown updateResultInfo info");
        properties.SetString("zq_update_result", ToString(*update.result));
        if (!update.elapsed)
            Raise("trackUpdate", download ? 1611 : 1631, "invalid elapsed info");
        properties.SetNumber("zq_elapsed", static_cast<double>(*update.elapsed));
        break;
    }
    default:
        break;
    }
    AddContextProperties(properties, static_cast<int>(ZqEventKind::Update), context);
    Send(ZqEventKind::Update, "ZqEventUpdate", properties, true);
}

void UsageTrackerImpl::trackAppOpenNotification(const ZqAppOpenNotification* notification,
                                                const ZqContextProperties& context)
{
    // The null check comes first so the field checks below never read through a null pointer.
    if (!notification)
        Raise("trackAppOpenNotification", 1669, "&appOpenNotification is nullptr");
    if (notification->planId.empty())
        Raise("trackAppOpenNotification", 1673, "planID is emptry");
    if (notification->planType.empty())
        Raise("trackAppOpenNotification", 1677, "planType is emptry");
    if (notification->msgTitle.empty())
        Raise("trackAppOpenNotification", 1681, "msgTitle is emptry");
    PropertySet properties;
    properties.SetString("$sf_msg_title", notification->msgTitle);
    properties.SetString("$sf_plan_id", notification->planId);
    properties.SetString("$sf_plan_type", notification->planType);
    SetOptional(properties, "$sf_msg_content", notification->msgContent);
    SetOptional(properties, "$sf_link_url", notification->linkUrl);
    SetOptional(properties, "$sf_audience_id", notification->audienceId);
    SetOptional(properties, "$sf_plan_strategy_id", notification->planStrategyId);
    SetOptional(properties, "$sf_strategy_unit_id", notification->strategyUnitId);
    AddContextProperties(properties, static_cast<int>(ZqEventKind::AppOpenNotification), context);
    // Deferred, like clicks and views.
    Send(ZqEventKind::AppOpenNotification, "AppOpenNotification", properties, false);
}

} // namespace usage_analytics
