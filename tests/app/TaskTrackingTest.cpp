/*
 * Checks that TrackTask passes events to the recorder installed with SetTaskRecorder only while
 * g_InstallerConfig.IsEnableAppAnalytics is set. It also checks that CrashFilter records one crash
 * task and returns platform::kCrashContinueSearch. For each test, the fixture saves the global
 * flag and swaps in a lambda recorder that appends every call to m_Events, then undoes both in
 * TearDown.
 */
#include "app/TaskTracking.h"

#include "app/InstallerConfig.h"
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
    void SetUp() override
    {
        // The flag is global, so it is saved here and restored in TearDown to keep one test's
        // setting from leaking into the next.
        m_Analytics = g_InstallerConfig.IsEnableAppAnalytics;
        SetTaskRecorder([this](const std::wstring& name, float elapsed, const std::wstring& reason,
                               const TaskOptions& options) {
            m_Events.push_back({name, elapsed, reason, options});
        });
    }
    void TearDown() override
    {
        // The recorder is cleared first so that no later TrackTask call can reach a lambda that
        // captures this fixture after it is destroyed.
        SetTaskRecorder(nullptr);
        g_InstallerConfig.IsEnableAppAnalytics = m_Analytics;
    }

    bool m_Analytics = true;
    std::vector<Recorded> m_Events;
};

TEST_F(TaskTrackingTest, EventsReachTheRecorderOnlyWhileAnalyticsIsEnabled)
{
    g_InstallerConfig.IsEnableAppAnalytics = true;
    // The name is written with escapes here and compared with literal characters below, so both
    // spellings must give the same wide string.
    TrackTask(L"\u4E0B\u8F7D\u5668\u542F\u52A8", 0.0f, L"", kInstallerTaskOptions);
    g_InstallerConfig.IsEnableAppAnalytics = false;
    TrackTask(L"ignored", 1.0f, L"", kInstallerTaskOptions);
    ASSERT_EQ(m_Events.size(), 1u);
    EXPECT_EQ(m_Events[0].name, L"下载器启动");
    // kInstallerTaskOptions must equal a TaskOptions holding the single pair {AB, IN}.
    EXPECT_EQ(m_Events[0].options, (TaskOptions{{L"AB", L"IN"}}));

    // With analytics on but no recorder installed, TrackTask must return quietly, and the count
    // stays at one.
    SetTaskRecorder(nullptr);
    g_InstallerConfig.IsEnableAppAnalytics = true;
    TrackTask(L"no recorder", 0.0f, L"", kInstallerTaskOptions); // must do nothing, not crash
    EXPECT_EQ(m_Events.size(), 1u);
}

TEST_F(TaskTrackingTest, CrashFilterRecordsTheCrashTaskAndContinuesTheSearch)
{
    g_InstallerConfig.IsEnableAppAnalytics = true;
    EXPECT_EQ(CrashFilter(), platform::kCrashContinueSearch);
    ASSERT_EQ(m_Events.size(), 1u);
    EXPECT_EQ(m_Events[0].name, L"崩溃退出");
    EXPECT_EQ(m_Events[0].elapsed, 0.0f);
    EXPECT_EQ(m_Events[0].reason, L"");
    EXPECT_EQ(m_Events[0].options, kInstallerTaskOptions);
}

} // namespace
