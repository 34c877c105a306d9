#pragma once

#include "job/InstallSession.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

// Where an install session's workers leave their reports for the thread that follows the
// session (the window's, or the silent run's), in the order they came. That thread is woken by
// its own means (a posted message) or waits here.
//
// Threads: Push from any thread; everything else on the owner's thread.
class ReportMailbox {
public:
    using Report = InstallSession::Report;
    using Clock = std::chrono::steady_clock;

    // Files the report; the first one into an empty box wakes the owner. Dropped once closed.
    void Push(Report report);
    // How the owner is woken; it is called under the box's lock, so it must do no more than
    // post. Without one, the owner waits in Pop.
    void SetWake(std::function<void()> wake);
    // The owner has gone: later reports are dropped, and nobody is woken.
    void Close();

    std::optional<Report> TryPop();
    // The next report, waiting for it until `deadline` (for ever without one); nothing when
    // the deadline passes first.
    std::optional<Report> Pop(std::optional<Clock::time_point> deadline);

private:
    std::mutex m_Lock;
    std::condition_variable m_Arrived;
    std::deque<Report> m_Reports;
    std::function<void()> m_Wake;
    bool m_Closed = false;
};
