// Requests to end the process, sent to this very process the ways the system sends them.
#include "platform/TerminationRequests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

// The requests that arrived, and the threads they arrived on.
class Requests {
public:
    std::function<void(int)> Callback()
    {
        return [this](int signal) {
            std::lock_guard lock(m_Mutex);
            m_Signals.push_back(signal);
            m_Threads.push_back(std::this_thread::get_id());
            m_Changed.notify_all();
        };
    }

    // The signals once `count` have come (or after ten seconds, those there are).
    std::vector<int> Await(std::size_t count)
    {
        std::unique_lock lock(m_Mutex);
        m_Changed.wait_for(lock, 10s, [&] { return m_Signals.size() >= count; });
        return m_Signals;
    }

    std::vector<std::thread::id> Threads()
    {
        std::lock_guard lock(m_Mutex);
        return m_Threads;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<int> m_Signals;
    std::vector<std::thread::id> m_Threads;
};

#ifdef _WIN32

// Posts `message` to the top-level windows of this process (whatever else is there takes the
// session messages as every window does).
void PostToOwnWindows(UINT message, WPARAM wParam)
{
    struct Post {
        UINT message;
        WPARAM wParam;
    } post{message, wParam};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            const auto* post = reinterpret_cast<const Post*>(context);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == GetCurrentProcessId())
                PostMessageW(window, post->message, post->wParam, 0);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&post));
}

TEST(TerminationRequestsTest, TheSessionsEndIsARequestThatHoldsTheSessionUntilTheObjectGoes)
{
    Requests requests;
    auto termination = std::make_unique<platform::TerminationRequests>(requests.Callback());
    // Only a session that does end is a request: a query may still be called off.
    PostToOwnWindows(WM_QUERYENDSESSION, 0);
    PostToOwnWindows(WM_ENDSESSION, FALSE);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(requests.Await(0).empty());
    PostToOwnWindows(WM_ENDSESSION, TRUE);
    EXPECT_EQ(requests.Await(1), std::vector<int>{platform::kSessionEndRequest});
    EXPECT_NE(requests.Threads().at(0), std::this_thread::get_id()) << "a thread of its own";
    termination.reset(); // returns: the session's end is let go
}

TEST(TerminationRequestsTest, ConsoleControlEventsAreRequestsWithTheirSignals)
{
    DWORD attached = 0;
    if (GetConsoleProcessList(&attached, 1) == 0)
        GTEST_SKIP() << "no console to send the events on";
    Requests requests;
    const platform::TerminationRequests termination(requests.Callback());
    // To every process of the console, this one among them; all of them handle or ignore it.
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_EQ(requests.Await(1), std::vector<int>{SIGINT});
}

#else

TEST(TerminationRequestsTest, SignalsToEndAreRequestsOnAThreadOfTheirOwn)
{
    Requests requests;
    {
        const platform::TerminationRequests termination(requests.Callback());
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            kill(getpid(), signal);
        EXPECT_EQ(requests.Await(3), (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
    }
    EXPECT_NE(requests.Threads().at(0), std::this_thread::get_id());
    // Gone with the object: the earlier handling is back (here: ignoring the signal).
    const auto previous = std::signal(SIGHUP, SIG_IGN);
    {
        const platform::TerminationRequests termination(requests.Callback());
    }
    kill(getpid(), SIGHUP);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(requests.Await(3).size(), 3u);
    std::signal(SIGHUP, previous);
}

#endif

} // namespace
