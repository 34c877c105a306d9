#include "platform/CrashHandler.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

int g_FilterRuns = 0;

int CountingFilter()
{
    ++g_FilterRuns;
    std::fprintf(stderr, "filter run %d\n", g_FilterRuns);
    std::fflush(stderr);
    return platform::kCrashContinueSearch;
}

// An exception nobody catches: thrown on a thread of its own, out of reach of the test framework.
void ThrowUncaught()
{
    std::thread([] { throw std::runtime_error("uncaught"); }).join();
}

TEST(CrashHandlerDeathTest, FilterRunsOnceThenTheSignalEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
    for (int signalNumber : signals) {
        EXPECT_EXIT(
            {
                platform::InstallCrashHandler(&CountingFilter);
                std::raise(signalNumber);
            },
            ::testing::KilledBySignal(signalNumber), "^filter run 1\n$")
            << signalNumber;
    }
}

TEST(CrashHandlerDeathTest, UncaughtExceptionRunsTheFilterOnceAndAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::InstallCrashHandler(&CountingFilter);
            ThrowUncaught();
        },
        ::testing::KilledBySignal(SIGABRT), "^filter run 1\n$");
}

} // namespace
