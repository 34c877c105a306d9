#pragma once

#include "uikit/core/UiEvent.h"

#include <deque>
#include <functional>
#include <mutex>

namespace uikit {

// The asynchronous notifications of one window: the one structure worker threads touch. Post
// may be called from any thread; the rest belongs to the UI thread.
class NotificationQueue {
public:
    // Queues a copy; without `allowRepeat` a queued notification of the same sender and type
    // takes the new parameters instead. True when the caller must post the wake-up message
    // (none was outstanding).
    bool Post(const Notification& notification, bool allowRepeat);
    // Clears the wake-up mark and hands over everything queued, oldest first. Notifications
    // posted while `deliver` runs wait for the next wake-up.
    void Deliver(const std::function<void(Notification&)>& deliver);
    // Drops the sender from queued notifications (it is going away).
    void ForgetSender(const Control* sender);
    void Clear();

private:
    std::mutex m_Lock;
    std::deque<Notification> m_Queue; // guarded by m_Lock
    bool m_WakeOutstanding = false;   // guarded by m_Lock
};

} // namespace uikit
