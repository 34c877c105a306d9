#pragma once

#include <functional>
#include <memory>

namespace platform {

// Turns the requests to end the process (SIGTERM, SIGINT, SIGHUP) into calls of `onRequest`
// with the signal's number, made on a thread of the object's own, for the life of the object;
// the earlier handling of those signals is restored when it goes. At most one object at a time.
// The number a request has when the session ends (a logout, a hang-up, the display gone), on
// every system: SIGHUP's, so that exit codes are 128 + it as on Linux.
//
// On Windows the requests are the console's control events (Ctrl+C: SIGINT; Ctrl+Break, which
// is how a parent asks a console child to stop: SIGTERM; the console closed, a logoff or a
// shutdown: kSessionEndRequest) and the end of the session for a program with windows.
constexpr int kSessionEndRequest = 1;

class TerminationRequests {
public:
    explicit TerminationRequests(std::function<void(int signal)> onRequest);
    ~TerminationRequests();
    TerminationRequests(const TerminationRequests&) = delete;
    TerminationRequests& operator=(const TerminationRequests&) = delete;

private:
    struct State;
    std::unique_ptr<State> m_State;
};

} // namespace platform
