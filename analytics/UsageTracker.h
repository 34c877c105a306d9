/*
 * Declares the abstract interface that both the tracker facade and its guard implement, so one can
 * stand in for the other behind a pointer. Each pure virtual method takes one kind of event
 * record, mostly paired with context properties. Implementations report a refused event by
 * throwing TrackerError rather than by a return value, and every method returns void.
 */
#pragma once

#include "analytics/ZqEvents.h"

#include <string>

namespace usage_analytics {

// Only pointers and references to these types appear here, so declaring their names is enough.
class DebugLogFile;
// ZqContextProperties is only named here; its definition is included by the implementing sources.
class ZqContextProperties;

// The tracker facade's interface: one operation per kind of event. Refusals raise TrackerError.
class UsageTracker {
public:
    // Virtual so that an owning std::unique_ptr<UsageTracker>, as TrackerGuard holds, destroys the
    // concrete tracker.
    virtual ~UsageTracker() = default;
    virtual void trackActivity(const ZqContextProperties& context) = 0;
    virtual void trackLaunch(const ZqContextProperties& context) = 0;
    virtual void trackLogin(const ZqLoginUserInfo& user, bool success, const std::string& reason,
                            const ZqContextProperties& context) = 0;
    virtual void trackClick(const ZqEventClick& click, const ZqContextProperties& context) = 0;
    virtual void trackView(const ZqEventView& view, const ZqContextProperties& context) = 0;
    virtual void trackCashier(const ZqEventCashier& cashier,
                              const ZqContextProperties& context) = 0;
    virtual void trackShare(const ZqEventShare& share, const ZqContextProperties& context) = 0;
    virtual void trackTask(const ZqEventTask& task, const ZqContextProperties& context) = 0;
    virtual void trackFile(const ZqEventFile& file, const ZqContextProperties& context) = 0;
    virtual void trackOrder(const ZqEventOrder& order, const ZqContextProperties& context) = 0;
    virtual void trackPayment(const ZqEventPayment& payment,
                              const ZqContextProperties& context) = 0;
    virtual void trackUninstall(const std::string& reason, const ZqContextProperties& context) = 0;
    // The only operation that carries no context properties.
    virtual void trackCrashed(const std::string& reason) = 0;
    virtual void trackUpdate(const ZqEventUpdate& update, const ZqContextProperties& context) = 0;
    // Taken by pointer, so implementations must handle null; the facade refuses it with
    // TrackerError.
    virtual void trackAppOpenNotification(const ZqAppOpenNotification* notification,
                                          const ZqContextProperties& context) = 0;
    // May return nullptr; TrackerGuard always does.
    virtual DebugLogFile* debugLog() = 0;
};

} // namespace usage_analytics
