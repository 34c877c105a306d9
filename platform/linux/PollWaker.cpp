#include "platform/linux/PollWaker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace platform::linux_backend {

PollWaker::PollWaker(std::function<void()> wake)
    : m_Wake(std::move(wake))
    , m_Event(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_Thread([this] { Run(); })
{
}

PollWaker::~PollWaker()
{
    {
        std::lock_guard guard(m_Lock);
        m_Stop = true;
    }
    Kick();
    m_Thread.join();
    close(m_Event);
}

void PollWaker::Watch(std::vector<pollfd> fds)
{
    {
        std::lock_guard guard(m_Lock);
        m_Fds = std::move(fds);
        ++m_Generation;
    }
    Kick();
}

void PollWaker::Kick() const
{
    const std::uint64_t one = 1;
    // Only fails when the counter is full, and then the thread is being woken anyway.
    [[maybe_unused]] const auto written = write(m_Event, &one, sizeof one);
}

void PollWaker::Run()
{
    std::uint64_t seen = 0;
    bool told = false; // about the descriptors of generation `seen`
    for (;;) {
        std::vector<pollfd> fds;
        {
            std::lock_guard guard(m_Lock);
            if (m_Stop)
                return;
            if (m_Generation != seen) {
                seen = m_Generation;
                told = false;
            }
            if (!told)
                fds = m_Fds;
        }
        fds.push_back({m_Event, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            // Out of memory, say: the owner is woken to look for itself, and the next watch is
            // tried a moment later, not at once.
            told = true;
            m_Wake();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if ((fds.back().revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto drained = read(m_Event, &count, sizeof count);
        }
        const bool ready = std::any_of(fds.begin(), fds.end() - 1,
                                       [](const pollfd& fd) { return fd.revents != 0; });
        if (ready) {
            told = true;
            m_Wake();
        }
    }
}

} // namespace platform::linux_backend
