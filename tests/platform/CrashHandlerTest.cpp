#include "platform/CrashHandler.h"

#include "platform/NativeThread.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include "platform/DebugOutput.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

#include <windows.h>
#endif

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

#ifndef _WIN32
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
#endif

// Deep enough to overflow any thread's stack (the limit only keeps the compiler from calling
// it endless); the volatile frame keeps the calls from being folded into a loop.
int Recurse(long long depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    return depth > (1LL << 40) ? 0 : Recurse(depth + 1) + frame[0];
}

#ifndef _WIN32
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

#else

// An unhandled exception ends the process with the exception's code, as the system's own
// handling does without the filter.
TEST(CrashHandlerDeathTest, FilterRunsOnceThenTheExceptionEndsTheProcess)
{
    struct Case {
        const char* name;
        void (*crash)();
        DWORD code;
    };
    const Case cases[] = {
        {"access violation", [] { *static_cast<volatile int*>(nullptr) = 1; },
         EXCEPTION_ACCESS_VIOLATION},
        {"raised", [] { RaiseException(EXCEPTION_INT_DIVIDE_BY_ZERO, 0, 0, nullptr); },
         EXCEPTION_INT_DIVIDE_BY_ZERO},
        {"illegal instruction", [] { __builtin_trap(); }, EXCEPTION_ILLEGAL_INSTRUCTION},
        {"on a worker",
         [] { std::thread([] { RaiseException(0xE0000001, 0, 0, nullptr); }).join(); }, 0xE0000001},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                platform::InstallCrashHandler(&CountingFilter);
                c.crash();
            },
            ::testing::ExitedWithCode(static_cast<int>(c.code)), "^filter run 1\n$")
            << c.name;
    }
}

// The runtime's abort ends the process with code 3 (its message may follow the filter's line).
TEST(CrashHandlerDeathTest, UncaughtExceptionOrAbortRunsTheFilterOnceAndAborts)
{
    EXPECT_EXIT(
        {
            platform::InstallCrashHandler(&CountingFilter);
            ThrowUncaught();
        },
        ::testing::ExitedWithCode(3), "^filter run 1\n");
    EXPECT_EXIT(
        {
            platform::InstallCrashHandler(&CountingFilter);
            std::abort();
        },
        ::testing::ExitedWithCode(3), "^filter run 1\n");
}

TEST(CrashHandlerDeathTest, AStackOverflowOnAWorkerStillReachesTheFilter)
{
    // Wine 8 keeps no room below an overflowing stack, whatever guarantee the thread asked for:
    // it ends the thread without dispatching the exception to anybody.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
        GTEST_SKIP() << "Wine dispatches no stack overflow";
    EXPECT_EXIT(
        {
            platform::InstallCrashHandler(&CountingFilter);
            platform::NativeThread worker;
            worker.Create([] { std::printf("%d", Recurse(0)); }, "overflow");
            worker.Resume();
            worker.Join();
        },
        ::testing::ExitedWithCode(static_cast<int>(EXCEPTION_STACK_OVERFLOW)), "^filter run 1\n$");
}

TEST(CrashHandlerDeathTest, ACrashLeavesADumpBesideTheLogForTheUserAlone)
{
    // The death test's process runs this body again: the folder made here reaches it through
    // the environment.
    std::optional<test::TempDir> made;
    std::wstring folder = platform::GetEnvironmentValue(L"TOVANEL_TEST_CRASH_FOLDER").value_or(L"");
    if (folder.empty())
        folder = made.emplace().Path();
    const test::ScopedEnv shared(L"TOVANEL_TEST_CRASH_FOLDER", folder);
    EXPECT_EXIT(
        {
            ASSERT_TRUE(platform::SetDebugOutputFile(folder + L"\\TovanelSetup-1.log"));
            platform::InstallCrashHandler(&CountingFilter);
            *static_cast<volatile int*>(nullptr) = 1;
        },
        ::testing::ExitedWithCode(static_cast<int>(EXCEPTION_ACCESS_VIOLATION)),
        "^filter run 1\n$");
    const auto dump = platform::ReadFileBytes(folder + L"\\TovanelSetup-1.dmp", 1u << 30);
    ASSERT_TRUE(dump);
    EXPECT_EQ(dump->substr(0, 4), "MDMP");
    std::vector<std::wstring> names = platform::ListFolder(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"TovanelSetup-1.dmp", L"TovanelSetup-1.log"}));

    // Without a log file there is no place agreed for a dump, and none is written.
    EXPECT_EXIT(
        {
            platform::InstallCrashHandler(&CountingFilter);
            *static_cast<volatile int*>(nullptr) = 1;
        },
        ::testing::ExitedWithCode(static_cast<int>(EXCEPTION_ACCESS_VIOLATION)),
        "^filter run 1\n$");
    EXPECT_EQ(platform::ListFolder(folder).size(), 2u);
}

#endif

} // namespace
