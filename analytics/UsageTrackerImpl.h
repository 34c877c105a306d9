#pragma once

#include "analytics/DebugLogFile.h"
#include "analytics/DeviceIdentity.h"
#include "analytics/UploadWorker.h"
#include "analytics/UsageTracker.h"

#include <memory>
#include <string>

namespace usage_analytics {

class PropertySet;

// The tracker facade: keeps the identity on disk, starts the analytics core with the collector
// and a staging file, registers the super properties, runs the upload worker and turns each
// event into a checked message.
class UsageTrackerImpl : public UsageTracker {
public:
    UsageTrackerImpl(std::string appName, std::string appVersion, std::string appStore,
                     std::string downloadAppId, std::string downloadAppVersion);
    // Stops the upload worker, uploads what is pending and shuts the core down.
    ~UsageTrackerImpl() override;

    // Before init; an empty value leaves the setting as it is.
    void SetServerUrl(const std::string& url);
    // Before init: the collector's scheme, host and port, when no server URL is set.
    void SetCollectorBase(const std::string& base);
    void SetDebugLogPath(const std::string& path);
    void SetLocaleText(const std::string& locale);

    void init();

    void trackActivity(const ZqContextProperties& context) override;
    void trackLaunch(const ZqContextProperties& context) override;
    void trackLogin(const ZqLoginUserInfo& user, bool success, const std::string& reason,
                    const ZqContextProperties& context) override;
    void trackClick(const ZqEventClick& click, const ZqContextProperties& context) override;
    void trackView(const ZqEventView& view, const ZqContextProperties& context) override;
    void trackCashier(const ZqEventCashier& cashier, const ZqContextProperties& context) override;
    void trackShare(const ZqEventShare& share, const ZqContextProperties& context) override;
    void trackTask(const ZqEventTask& task, const ZqContextProperties& context) override;
    void trackFile(const ZqEventFile& file, const ZqContextProperties& context) override;
    void trackOrder(const ZqEventOrder& order, const ZqContextProperties& context) override;
    void trackPayment(const ZqEventPayment& payment, const ZqContextProperties& context) override;
    void trackUninstall(const std::string& reason, const ZqContextProperties& context) override;
    void trackCrashed(const std::string& reason) override;
    void trackUpdate(const ZqEventUpdate& update, const ZqContextProperties& context) override;
    void trackAppOpenNotification(const ZqAppOpenNotification* notification,
                                  const ZqContextProperties& context) override;
    DebugLogFile* debugLog() override { return m_DebugLog.get(); }

    const IdentityValues& Identity() const { return m_Identity; }
    const std::string& IdentityFile() const { return m_IdentityFile; }
    const std::string& ServerUrl() const { return m_ServerUrl; }
    UploadWorker& Worker() { return m_Worker; }

private:
    // Sends one event: its kind's context slot, the core, the debug log, the upload request.
    void Send(ZqEventKind kind, const std::string& eventName, PropertySet& properties,
              bool immediate);
    void FirstVisitProfile();

    std::string m_ServerUrl;
    std::string m_CollectorBase;
    std::string m_AppName;
    std::string m_AppVersion;
    std::string m_AppStore;
    std::string m_DownloadAppId;
    std::string m_DownloadAppVersion;
    std::unique_ptr<DebugLogFile> m_DebugLog;
    bool m_Debug = false;

    IdentityValues m_Identity;
    std::string m_DebugLogPath;
    std::string m_LocaleText;
    std::string m_DataFolder;
    std::string m_IdentityFile;
    UploadWorker m_Worker;
};

} // namespace usage_analytics
