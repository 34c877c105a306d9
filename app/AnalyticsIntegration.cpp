#include "app/AnalyticsIntegration.h"

#include "analytics/TrackerError.h"
#include "analytics/TrackerGuard.h"
#include "analytics/UsageTrackerImpl.h"
#include "analytics/ZqContextProperties.h"
#include "analytics/ZqLocationTime.h"
#include "app/InstallerConfig.h"
#include "job/TaskTracking.h"
#include "platform/CodePage.h"
#include "util/SharedSlot.h"
#include "util/TextConversion.h"

#include <memory>

namespace {

using namespace usage_analytics;

// The one tracker of the process, made at start-up and released at exit by the main thread, read
// by whichever thread records a task or crashes: each reader takes its own reference.
SharedSlot<TrackerGuard> g_Tracker;

std::string Utf8(const std::wstring& text)
{
    return ToNarrow(text, platform::kCodePageUtf8);
}

void SendTask(const std::wstring& taskName, float elapsedSeconds, const std::wstring& reason,
              const TaskOptions& options)
{
    const std::shared_ptr<TrackerGuard> tracker = g_Tracker.Load();
    if (!tracker)
        return;
    ZqContextProperties context;
    try {
        if (const auto group = options.find(L"AB"); group != options.end()) {
            const std::string value = Utf8(group->second);
            if (ZqContextProperties::isValidABValue(value))
                context.setProperty("zqc_ab", value, {static_cast<int>(ZqEventKind::Task)});
        }
    } catch (const TrackerError&) {
        // An unusable A/B group: the event goes without it.
    }
    ZqEventTask task;
    task.name = Utf8(taskName);
    task.reason = Utf8(reason);
    task.elapsed = elapsedSeconds;
    task.result = ZqTaskResult::Success;
    tracker->trackTask(task, context);
}

} // namespace

void StartAnalytics(const InstallerConfig& config)
{
    if (!config.IsEnableAppAnalytics || g_Tracker.Load())
        return;
    auto tracker = std::make_unique<UsageTrackerImpl>(
        Utf8(config.ProductName + config.DlAppNameSuffix), Utf8(config.ProductVersion),
        Utf8(config.ExeName), Utf8(config.ProductName), Utf8(config.m_DlAppVersion));
    tracker->SetCollectorBase(Utf8(config.CollectorBase));
    try {
        ZqLocationTime::Start(Utf8(config.LocationServiceBase));
        tracker->init();
    } catch (const std::exception&) {
        // A tracker that could not start still takes calls; the core drops their messages.
    }
    g_Tracker.Store(std::make_shared<TrackerGuard>(std::move(tracker)));
    SetTaskRecorder(&SendTask);
}

void TrackCrash()
{
    if (const std::shared_ptr<TrackerGuard> tracker = g_Tracker.Load();
        tracker && g_InstallerConfig.IsEnableAppAnalytics)
        tracker->trackCrashed("崩溃");
}

void ShutdownAnalytics()
{
    SetTaskRecorder(nullptr);
    g_Tracker.Store(nullptr); // the last reference's release uploads and shuts the core down
    ZqLocationTime::Stop();
}
