/*
 * Wraps a UsageTracker so it can stand where the installer expects the interface, while keeping
 * every facade error away from the caller. It takes the facade by unique_ptr at construction and
 * forwards each tracking call to it through a guard. Debug log access is not forwarded.
 */
#pragma once

#include "analytics/UsageTracker.h"

#include <memory>
#include <string>

namespace usage_analytics {

// The installer's access object: the facade's operations with every error discarded, so a bad
// event never disturbs the installation. It owns the facade.
class TrackerGuard : public UsageTracker {
public:
    // A null tracker is accepted, and then every tracking call becomes a no-op.
    explicit TrackerGuard(std::unique_ptr<UsageTracker> tracker)
        : m_Tracker(std::move(tracker))
    {
    }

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
    // Answers nullptr on its own instead of asking the held facade, so callers never reach the
    // facade's debug log through the guard.
    DebugLogFile* debugLog() override { return nullptr; }

private:
    // Sole owner of the facade, which is destroyed with the guard. For the implementation in this
    // program, that destruction runs the final upload and the core shutdown.
    std::unique_ptr<UsageTracker> m_Tracker;
};

} // namespace usage_analytics
