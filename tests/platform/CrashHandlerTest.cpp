#include "platform/CrashHandler.h"

#include "platform/NativeThread.h"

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

// Deep enough to overflow any thread's stack (the limit only keeps the compiler from calling
// it endless); the volatile frame keeps the calls from being folded into a loop.
int Recurse(long depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    return depth > (1L << 40) ? 0 : Recurse(depth + 1) + frame[0];
}

TEST(CrashHandlerDeathTest, AStackOverflowOnAWorkerStillReachesTheFilter)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::InstallCrashHandler(&CountingFilter);
            platform::NativeThread worker;
            worker.Create([] { std::printf("%d", Recurse(0)); }, "overflow");
            worker.Resume();
            worker.Join();
        },
        ::testing::KilledBySignal(SIGSEGV), "^filter run 1\n$");
}

} // namespace
