#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A worker's pause (between attempts, between passes) that a cancellation cuts short: the flag
// changes under the lock that the pause waits with, so a cancellation is never missed between
// the worker's look at it and its wait.
class WorkerPause {
public:
    // Waits for `duration` unless cancelled; true when the wait ran its course.
    bool Wait(std::chrono::milliseconds duration)
    {
        std::unique_lock lock(m_Mutex);
        return !m_Changed.wait_for(lock, duration, [this] { return m_Cancelled; });
    }

    void Cancel()
    {
        std::lock_guard lock(m_Mutex);
        m_Cancelled = true;
        m_Changed.notify_all();
    }

    bool IsCancelled() const
    {
        std::lock_guard lock(m_Mutex);
        return m_Cancelled;
    }

    // Before a restarted worker runs again.
    void Reset()
    {
        std::lock_guard lock(m_Mutex);
        m_Cancelled = false;
    }

private:
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Cancelled = false;
};
