#pragma once

#include "util/WorkerPause.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace usage_analytics {

// Decides when the record queue is uploaded: every interval (10 s) while messages are pending,
// at once when asked, and a last time at shutdown. Owned by the tracker facade.
class UploadWorker {
public:
    UploadWorker() = default;
    ~UploadWorker(); // stops the worker if still running (no final upload)
    UploadWorker(const UploadWorker&) = delete;
    UploadWorker& operator=(const UploadWorker&) = delete;

    void Start();

    // Immediate: up to 3 uploads of everything now, stopping at the first success. Deferred:
    // counted as pending, uploaded by the worker's next cycle. Callable from any thread.
    void RequestUpload(bool immediate);

    // Adds tracked messages to the pending count.
    void AddPending(int count) { m_Pending += count; }

    // Stops the worker and waits for it, uploads what is pending (up to 3 tries), then shuts
    // the analytics core down, which saves what is left to the staging file.
    void Shutdown();

    int Pending() const { return m_Pending; }
    void SetInterval(std::chrono::milliseconds interval)
    {
        m_IntervalMs = static_cast<int>(interval.count());
    }

    static constexpr int kDefaultIntervalMs = 10000;
    static constexpr int kImmediateTries = 3;

private:
    void Run();
    bool UploadIfPending();
    bool UploadWithRetries();
    // Sleeps for the interval; false when stop was asked meanwhile.
    bool Sleep();

    std::atomic<int> m_Pending{0};
    std::atomic<int> m_IntervalMs{kDefaultIntervalMs};
    std::atomic<bool> m_Running{false};
    WorkerPause m_Pause; // cancelled: stop
    std::thread m_Thread;
};

} // namespace usage_analytics
