/*
 * Tests Utils::Thread. A thread is created with a debug name and runs its callback once with the
 * given argument after Resume. It logs begin and end entries from that thread, and it joins on
 * Join or on destruction.
 */
#include "util/Thread.h"

#include "platform/Environment.h"
#include "support/TestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Records how often the callback ran and on which thread, atomically, since the worker writes what
// the test later reads.
struct Work {
    std::atomic<int> runs{0};
    std::atomic<std::uint32_t> thread{0};
};

void DoWork(void* argument)
{
    auto* work = static_cast<Work*>(argument);
    work->thread = platform::CurrentThreadId();
    ++work->runs;
}

TEST(ThreadTest, RunsTheCallbackWithItsArgumentBetweenBeginAndEndEntries)
{
    test::DebugCapture capture;
    Work work;
    Utils::Thread thread(&DoWork, &work, L"ABDEF");
    ASSERT_TRUE(thread.IsValid());
    const std::uint32_t id = thread.GetThreadId();
    // The debug name is already readable before Resume.
    EXPECT_EQ(platform::ThreadNameOf(id), "ABDEF");
    thread.Resume();
    thread.Join();
    EXPECT_EQ(work.runs, 1);
    EXPECT_EQ(work.thread, id);
    EXPECT_EQ(thread.GetThreadId(), 0xFFFFFFFFu);

    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 2u);
    const std::string tid = std::to_string(id);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NE(entries[i].find(tid + ">"), std::string::npos) << entries[i];
        EXPECT_NE(entries[i].find("(Utils::Thread::CallBack)"), std::string::npos) << entries[i];
    }
    EXPECT_NE(entries[0].find(">: THREAD BEGIN\r\n"), std::string::npos);
    EXPECT_NE(entries[1].find(">: THREAD END\r\n"), std::string::npos);
}

TEST(ThreadTest, AnUnnamedThreadIsNamedAfterItsId)
{
    // An empty name falls back to "t" followed by the thread id; any other name is used as it
    // stands.
    EXPECT_EQ(Utils::Thread::DebugName(L"", 4242), "t4242");
    EXPECT_EQ(Utils::Thread::DebugName(L"UnInstaller", 4242), "UnInstaller");
    Work work;
    Utils::Thread thread(&DoWork, &work, L"");
    EXPECT_EQ(platform::ThreadNameOf(thread.GetThreadId()),
              "t" + std::to_string(thread.GetThreadId()));
    // Resumed but not joined here; destruction does the join.
    thread.Resume();
}

TEST(ThreadTest, DestroyingWaitsForRunningWorkAndNeverRunsUnresumedWork)
{
    std::atomic<bool> finished{false};
    {
        Utils::Thread thread(
            [&finished](void*) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                finished = true;
            },
            nullptr, L"slow");
        thread.Resume();
    }
    EXPECT_TRUE(finished) << "the destructor joined";

    Work work;
    {
        Utils::Thread idle(&DoWork, &work, L"idle");
    }
    EXPECT_EQ(work.runs, 0);
    Utils::Thread joined(&DoWork, &work, L"twice");
    joined.Resume();
    joined.Join();
    // A second Join returns without running the callback again.
    joined.Join();
    EXPECT_EQ(work.runs, 1);
}

} // namespace
