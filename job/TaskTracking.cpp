#include "job/TaskTracking.h"

#include "util/SharedSlot.h"

#include <atomic>

namespace {

// Replaced on the main thread, read by any thread that records (the crashing one included):
// each call holds its own reference, so the recorder it uses lives until it returns.
SharedSlot<const TaskRecorder> g_Recorder;
std::atomic<bool> g_Enabled{true};

} // namespace

void TrackTask(const std::wstring& taskName, float elapsedSeconds, const std::wstring& reason,
               const TaskOptions& options)
{
    if (!g_Enabled.load())
        return;
    if (const std::shared_ptr<const TaskRecorder> recorder = g_Recorder.Load();
        recorder && *recorder)
        (*recorder)(taskName, elapsedSeconds, reason, options);
}

void SetTaskRecorder(TaskRecorder recorder)
{
    g_Recorder.Store(recorder ? std::make_shared<const TaskRecorder>(std::move(recorder))
                              : nullptr);
}

void EnableTaskTracking(bool enabled)
{
    g_Enabled.store(enabled);
}
