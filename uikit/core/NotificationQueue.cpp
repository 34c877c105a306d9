/*
 * Buffers notifications posted from any thread under one mutex and hands them to the UI thread in
 * batches. Post says whether a wake-up must be sent, and Deliver, run for that wake-up, empties
 * the queue and rearms the mark.
 */
#include "uikit/core/NotificationQueue.h"

namespace uikit {

bool NotificationQueue::Post(const Notification& notification, bool allowRepeat)
{
    std::lock_guard guard(m_Lock);
    bool merged = false;
    if (!allowRepeat) {
        for (Notification& queued : m_Queue) {
            // A merged notification keeps its place in the queue; only its parameters, mouse and
            // time change.
            if (queued.sender == notification.sender && queued.type == notification.type) {
                queued.wParam = notification.wParam;
                queued.lParam = notification.lParam;
                queued.mouse = notification.mouse;
                queued.timestamp = notification.timestamp;
                merged = true;
                break;
            }
        }
    }
    if (!merged)
        m_Queue.push_back(notification);
    if (m_WakeOutstanding)
        return false;
    m_WakeOutstanding = true;
    return true;
}

void NotificationQueue::Deliver(const std::function<void(Notification&)>& deliver)
{
    std::deque<Notification> taken;
    {
        std::lock_guard guard(m_Lock);
        // The mark is cleared under the lock, so a Post after the swap returns true and sends a
        // fresh wake-up. Callbacks run outside the lock, so they may Post themselves.
        m_WakeOutstanding = false;
        taken.swap(m_Queue);
    }
    for (Notification& notification : taken)
        deliver(notification);
}

void NotificationQueue::ForgetSender(const Control* sender)
{
    std::lock_guard guard(m_Lock);
    for (Notification& queued : m_Queue) {
        if (queued.sender == sender)
            queued.sender = nullptr;
    }
}

void NotificationQueue::Clear()
{
    std::lock_guard guard(m_Lock);
    m_Queue.clear();
}

} // namespace uikit
