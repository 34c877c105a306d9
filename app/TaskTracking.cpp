/*
 * Task reports go to one process-wide recorder, and only while analytics is enabled and a recorder
 * is set.
 */
#include "app/TaskTracking.h"

#include "app/InstallerConfig.h"

namespace {

TaskRecorder& Recorder()
{
    // Built on first use; TrackTask and SetTaskRecorder share this one instance.
    static TaskRecorder recorder;
    return recorder;
}

} // namespace

void TrackTask(const std::wstring& taskName, float elapsedSeconds, const std::wstring& reason,
               const TaskOptions& options)
{
    if (!g_InstallerConfig.IsEnableAppAnalytics || !Recorder())
        return;
    Recorder()(taskName, elapsedSeconds, reason, options);
}

void SetTaskRecorder(TaskRecorder recorder)
{
    Recorder() = std::move(recorder);
}
