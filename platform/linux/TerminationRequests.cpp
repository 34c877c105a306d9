#include "platform/TerminationRequests.h"

#include "platform/CrashHandler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
static_assert(SIGHUP == kSessionEndRequest);
constexpr unsigned char kStopWatching = 0;

// The write end of the pipe that the handler signals through: a handler may do little more.
std::atomic<int> g_WriteEnd{-1};

void OnSignal(int signal)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    const int descriptor = g_WriteEnd.load();
    if (descriptor >= 0 && write(descriptor, &byte, 1) < 0) {
        // A full pipe holds requests enough; nothing else can be done in a handler.
    }
    errno = saved;
}

} // namespace

struct TerminationRequests::State {
    int readEnd = -1;
    int writeEnd = -1;
    struct sigaction previous[std::size(kSignals)]{};
    std::thread watcher;
};

TerminationRequests::TerminationRequests(std::function<void(int)> onRequest)
    : m_State(std::make_unique<State>())
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return; // the signals keep their default action
    m_State->readEnd = ends[0];
    m_State->writeEnd = ends[1];
    fcntl(ends[1], F_SETFL, O_NONBLOCK); // a flood of signals never blocks the handler
    g_WriteEnd = ends[1];
    m_State->watcher = std::thread([readEnd = ends[0], onRequest = std::move(onRequest)] {
        const AlternateSignalStack crashStack;
        while (true) {
            unsigned char byte = kStopWatching;
            const ssize_t got = read(readEnd, &byte, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || byte == kStopWatching)
                return;
            onRequest(byte);
        }
    });
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &m_State->previous[i]);
}

TerminationRequests::~TerminationRequests()
{
    if (m_State->writeEnd < 0)
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &m_State->previous[i], nullptr);
    g_WriteEnd = -1;
    const unsigned char stop = kStopWatching;
    // A full pipe empties as the watcher reads it.
    while (write(m_State->writeEnd, &stop, 1) < 0 && (errno == EINTR || errno == EAGAIN))
        std::this_thread::yield();
    m_State->watcher.join();
    close(m_State->readEnd);
    close(m_State->writeEnd);
}

} // namespace platform
