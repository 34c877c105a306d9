#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Internal to the Linux backend.
namespace platform::linux_backend {

// Watches file descriptors for a thread that waits somewhere else (the UI thread in the
// windowing library's queue) and calls `wake` when one of them is ready: once per Watch, so
// that input nobody has read yet does not call it over and over. It only polls; reading stays
// with the owner of the descriptors. The descriptors must stay open until the next Watch or the
// end of the object.
class PollWaker {
public:
    // `wake` runs on the watching thread.
    explicit PollWaker(std::function<void()> wake);
    ~PollWaker();
    PollWaker(const PollWaker&) = delete;
    PollWaker& operator=(const PollWaker&) = delete;

    // Watches these from now on, in place of those of the last call (any thread).
    void Watch(std::vector<pollfd> fds);

private:
    void Kick() const;
    void Run();

    std::function<void()> m_Wake;
    int m_Event;
    std::mutex m_Lock;
    std::vector<pollfd> m_Fds;      // under m_Lock
    std::uint64_t m_Generation = 0; // under m_Lock: Watch calls so far
    bool m_Stop = false;            // under m_Lock
    std::thread m_Thread;
};

} // namespace platform::linux_backend
