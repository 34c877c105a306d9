#pragma once

#include <functional>
#include <map>
#include <string>

// Task events of the installer ("下载器启动", "崩溃退出", ...), recorded through the analytics
// tracker with the option "AB" = "IN".
using TaskOptions = std::map<std::wstring, std::wstring>;

// Records nothing while tracking is disabled or no recorder is set. Any thread may record.
void TrackTask(const std::wstring& taskName, float elapsedSeconds, const std::wstring& reason,
               const TaskOptions& options);

// Where task events go: the analytics tracker sets this when it starts and clears it when it
// shuts down, on the main thread; a recording in progress meanwhile finishes with the recorder
// it began with.
using TaskRecorder = std::function<void(const std::wstring& taskName, float elapsedSeconds,
                                        const std::wstring& reason, const TaskOptions& options)>;
void SetTaskRecorder(TaskRecorder recorder);
// Whether task events are recorded at all: the configuration's analytics switch, which the
// command line may turn off after the tracker started. On until told otherwise.
void EnableTaskTracking(bool enabled);

inline const TaskOptions kInstallerTaskOptions{{L"AB", L"IN"}};
