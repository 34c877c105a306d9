#include "platform/linux/PollWaker.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform::linux_backend {
namespace {

using namespace std::chrono_literals;

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe()
    {
        close(fds[0]);
        close(fds[1]);
    }
    void Write() const { ASSERT_EQ(write(fds[1], "x", 1), 1); }
    pollfd Readable() const { return {fds[0], POLLIN, 0}; }
};

// Counts the wake-ups, as the UI thread's queue would see them.
class Wakes {
public:
    void Wake()
    {
        std::lock_guard guard(m_Lock);
        ++m_Count;
        m_Changed.notify_all();
    }
    // True once there have been `count` (waits up to 10 s).
    bool Reach(int count)
    {
        std::unique_lock guard(m_Lock);
        return m_Changed.wait_for(guard, 10s, [&] { return m_Count >= count; });
    }
    int Count()
    {
        std::lock_guard guard(m_Lock);
        return m_Count;
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    int m_Count = 0;
};

TEST(PollWakerTest, WakesOncePerWatchWhenADescriptorIsReady)
{
    Wakes wakes;
    PollWaker waker([&wakes] { wakes.Wake(); });
    Pipe pipe;
    waker.Watch({pipe.Readable()});
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(wakes.Count(), 0) << "woken with nothing to read";

    pipe.Write();
    ASSERT_TRUE(wakes.Reach(1));
    // The input stays unread: no second wake-up until the owner watches again.
    pipe.Write();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(wakes.Count(), 1);
    waker.Watch({pipe.Readable()});
    EXPECT_TRUE(wakes.Reach(2)) << "input left unread at the next watch";
}

TEST(PollWakerTest, WatchesOnlyTheDescriptorsOfTheLastCall)
{
    Wakes wakes;
    PollWaker waker([&wakes] { wakes.Wake(); });
    Pipe first;
    Pipe second;
    waker.Watch({first.Readable()});
    waker.Watch({second.Readable()});
    first.Write();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(wakes.Count(), 0) << "woken by a descriptor no longer watched";
    second.Write();
    EXPECT_TRUE(wakes.Reach(1));
    // And none at all: it waits for a call and ends with the object.
    waker.Watch({});
}

} // namespace
} // namespace platform::linux_backend
