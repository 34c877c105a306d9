/*
 * Checks the gate on task events. TrackTask reaches the recorder given to SetTaskRecorder only
 * while tracking is enabled, and does nothing when no recorder is set. CrashFilter records one
 * crash task through the same path, with zero elapsed time, no reason and the installer's options,
 * and then lets the crash search continue.
 */
#include "job/TaskTracking.h"

#include "app/Launch.h"
#include "platform/CrashHandler.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Recorded {
    std::wstring name;
    float elapsed;
    std::wstring reason;
    TaskOptions options;
};

class TaskTrackingTest : public ::testing::Test {
protected:
    // SetUp turns tracking on and captures each event into m_Events. TearDown removes the recorder
    // and turns tracking back on, so the global state one test leaves behind does not reach the
    // next.
    void SetUp() override
    {
        EnableTaskTracking(true);
        SetTaskRecorder([this](const std::wstring& name, float elapsed, const std::wstring& reason,
                               const TaskOptions& options) {
            m_Events.push_back({name, elapsed, reason, options});
        });
    }
    void TearDown() override
    {
        SetTaskRecorder(nullptr);
        EnableTaskTracking(true);
    }

    std::vector<Recorded> m_Events;
};

TEST_F(TaskTrackingTest, EventsReachTheRecorderOnlyWhileAnalyticsIsEnabled)
{
    EnableTaskTracking(true);
    TrackTask(L"\u4E0B\u8F7D\u5668\u542F\u52A8", 0.0f, L"", kInstallerTaskOptions);
    EnableTaskTracking(false);
    TrackTask(L"ignored", 1.0f, L"", kInstallerTaskOptions);
    ASSERT_EQ(m_Events.size(), 1u);
    EXPECT_EQ(m_Events[0].name, L"下载器启动");
    EXPECT_EQ(m_Events[0].options, (TaskOptions{{L"AB", L"IN"}}));

    SetTaskRecorder(nullptr);
    EnableTaskTracking(true);
    TrackTask(L"no recorder", 0.0f, L"", kInstallerTaskOptions); // must do nothing, not crash
    EXPECT_EQ(m_Events.size(), 1u);
}

TEST_F(TaskTrackingTest, CrashFilterRecordsTheCrashTaskAndContinuesTheSearch)
{
    EnableTaskTracking(true);
    EXPECT_EQ(CrashFilter(), platform::kCrashContinueSearch);
    ASSERT_EQ(m_Events.size(), 1u);
    EXPECT_EQ(m_Events[0].name, L"崩溃退出");
    EXPECT_EQ(m_Events[0].elapsed, 0.0f);
    EXPECT_EQ(m_Events[0].reason, L"");
    EXPECT_EQ(m_Events[0].options, kInstallerTaskOptions);
}

} // namespace
