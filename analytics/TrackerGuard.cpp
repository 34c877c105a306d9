/*
 * Each call forwards to the owned facade inside the guard macro, so a refusal or other
 * std::exception thrown by the facade ends at this layer and the caller sees a plain return. The
 * guard object keeps no state of its own beyond the facade pointer. Arguments pass through
 * unchanged, and nothing is retried or recorded when a call is dropped.
 */
#include "analytics/TrackerGuard.h"

#include <exception>

namespace usage_analytics {

// The guard discards every error of the facade: a tracker refusal (TrackerError) as the
// facade's contract has it, and any other (an exhausted resource, say), so analytics can never
// end the installer.
#define TOVANEL_GUARDED(call)                                                                      \
    try {                                                                                          \
        if (m_Tracker)                                                                             \
            m_Tracker->call;                                                                       \
    } catch (const std::exception&) {                                                              \
    }

// With no facade held, this and every other method below do nothing, because the macro tests the
// pointer before calling.
void TrackerGuard::trackActivity(const ZqContextProperties& c)
{
    TOVANEL_GUARDED(trackActivity(c))
}
void TrackerGuard::trackLaunch(const ZqContextProperties& c)
{
    TOVANEL_GUARDED(trackLaunch(c))
}
// A login whose user id is empty is refused by the facade with TrackerError. That refusal is
// dropped here, so the installer goes on as if the login had been tracked.
void TrackerGuard::trackLogin(const ZqLoginUserInfo& u, bool s, const std::string& r,
                              const ZqContextProperties& c)
{
    TOVANEL_GUARDED(trackLogin(u, s, r, c))
}
void TrackerGuard::trackClick(const ZqEventClick& e, const ZqContextProperties& c)
{
    TOVANEL_GUARDED(trackClick(e, c))
}
void TrackerGuard::trackView(const ZqEventView& e, const ZqContextProperties& c)
{
    TOVANEL_GUARDED(trackView(e, c))
}
void TrackerGuard::trackCashier(const ZqEventCashier& e, const ZqContextProperties& c)
{
    TOVANEL_GUARDED(trackCashier(e, c))
}
void TrackerGuard::trackShare(const ZqEventShare& e, const ZqContextProperties& c)
{
    TOVANEL_GUARDED(trackShare(e, c))
}
void TrackerGuard::trackTask(const ZqEventTask& e, const ZqContextProperties& c)
{
    TOVANEL_GUARDED(trackTask(e, c))
}
void TrackerGuard::trackFile(const ZqEventFile& e, const ZqContextProperties& c)
{
    TOVANEL_GUARDED(trackFile(e, c))
}
void TrackerGuard::trackOrder(const ZqEventOrder& e, const ZqContextProperties& c)
{
    TOVANEL_GUARDED(trackOrder(e, c))
}
void TrackerGuard::trackPayment(const ZqEventPayment& e, const ZqContextProperties& c)
{
    TOVANEL_GUARDED(trackPayment(e, c))
}
void TrackerGuard::trackUninstall(const std::string& r, const ZqContextProperties& c)
{
    TOVANEL_GUARDED(trackUninstall(r, c))
}
// Crash reports carry no context, so only the reason is forwarded.
void TrackerGuard::trackCrashed(const std::string& r)
{
    TOVANEL_GUARDED(trackCrashed(r))
}
void TrackerGuard::trackUpdate(const ZqEventUpdate& e, const ZqContextProperties& c)
{
    TOVANEL_GUARDED(trackUpdate(e, c))
}
// A null notification is passed on as is. The facade refuses it by throwing, and the macro
// discards that error like any other.
void TrackerGuard::trackAppOpenNotification(const ZqAppOpenNotification* n,
                                            const ZqContextProperties& c)
{
    TOVANEL_GUARDED(trackAppOpenNotification(n, c))
}
#undef TOVANEL_GUARDED

} // namespace usage_analytics
