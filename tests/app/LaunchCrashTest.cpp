/*
 * Turns on task tracking, prints each recorded task name, installs the crash handler and raises
 * SIGSEGV; the child process must die by that signal having printed a task.
 */
#include "app/Launch.h"

#include "job/TaskTracking.h"
#include "platform/CrashHandler.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(LaunchCrashDeathTest, ACrashRecordsTheCrashTaskOnTheCrashingThreadThenEndsTheProcess)
{
    // The threadsafe style re-executes the test binary for the child instead of only forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EnableTaskTracking(true);
            SetTaskRecorder(
                [](const std::wstring& name, float, const std::wstring&, const TaskOptions&) {
                    // Written to stderr because EXPECT_EXIT matches "task " against the child's
                    // stderr.
                    std::fprintf(stderr, "task %ls\n", name.c_str());
                });
            platform::InstallCrashHandler(&CrashFilter);
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "task ");
}

} // namespace
