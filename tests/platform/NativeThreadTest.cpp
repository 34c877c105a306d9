/*
 * Tests of platform::NativeThread, which starts suspended: the body runs only after Resume, on the
 * thread whose id Id reports. Destroying a thread that was never resumed must return without
 * running the body. A name given at creation or through SetName must be what ThreadNameOf reports.
 */
#include "platform/NativeThread.h"

#include "platform/Environment.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(NativeThreadTest, RunsOnlyAfterResumeOnTheThreadItReported)
{
    std::atomic<bool> ran{false};
    // Atomic because the worker writes it and the test thread reads it after Join.
    std::atomic<std::uint32_t> bodyThread{0};
    platform::NativeThread thread;
    ASSERT_TRUE(thread.Create(
        [&] {
            bodyThread = platform::CurrentThreadId();
            ran = true;
        },
        "worker"));
    EXPECT_NE(thread.Id(), 0u);
    EXPECT_NE(thread.Id(), platform::CurrentThreadId());
    // Fifty milliseconds gives a thread that did not wait for Resume time to run its body, so the
    // next check would catch it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ran) << "a created thread waits for Resume";
    thread.Resume();
    // Read before Join: after Join the object is no longer created, so Id may no longer name the
    // worker.
    const std::uint32_t id = thread.Id();
    thread.Join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(bodyThread, id);
    EXPECT_FALSE(thread.IsCreated());
}

TEST(NativeThreadTest, JoiningANeverResumedThreadEndsItWithoutRunningTheBody)
{
    std::atomic<bool> ran{false};
    {
        platform::NativeThread thread;
        ASSERT_TRUE(thread.Create([&] { ran = true; }, "idle"));
    } // destroyed without Resume: must not hang
    EXPECT_FALSE(ran);
}

// Linux keeps 15 bytes of a name, cut on a character boundary; Windows keeps it whole.
TEST(NativeThreadTest, NamesAreShownToTheSystem)
{
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"ABDEF", "ABDEF"},
#ifdef _WIN32
        {"UnInstallerWorkerThread", "UnInstallerWorkerThread"},
        {"t4242", "t4242"},
#else
        {"UnInstallerWorkerThread", "UnInstallerWork"},
        {"abcdefghijklm\xE5\xAE\x89", "abcdefghijklm"},
#endif
    };
    for (const auto& c : cases) {
        std::atomic<bool> named{false};
        std::atomic<bool> release{false};
        platform::NativeThread thread;
        ASSERT_TRUE(thread.Create(
            [&] {
                named = true;
                while (!release)
                    std::this_thread::yield();
            },
            c.name));
        thread.Resume();
        // Spins until the body runs, so the thread is alive and named when its name is looked up.
        while (!named)
            std::this_thread::yield();
        EXPECT_EQ(platform::ThreadNameOf(thread.Id()), c.shown);
        thread.SetName("renamed");
        EXPECT_EQ(platform::ThreadNameOf(thread.Id()), "renamed");
        // Lets the body return; without it Join would wait forever.
        release = true;
        thread.Join();
    }
}

} // namespace
