#include "job/ReportMailbox.h"

void ReportMailbox::Push(Report report)
{
    std::lock_guard guard(m_Lock);
    if (m_Closed)
        return; // nobody to tell
    const bool wake = m_Reports.empty();
    m_Reports.push_back(std::move(report));
    m_Arrived.notify_one();
    if (wake && m_Wake)
        m_Wake();
}

void ReportMailbox::SetWake(std::function<void()> wake)
{
    std::lock_guard guard(m_Lock);
    m_Wake = std::move(wake);
}

void ReportMailbox::Close()
{
    std::lock_guard guard(m_Lock);
    m_Closed = true;
    m_Wake = nullptr;
}

std::optional<ReportMailbox::Report> ReportMailbox::TryPop()
{
    // No waiting at all: a deadline in the past would do on Linux, but MinGW's library carries
    // it over to the system clock, where the earliest time point wraps round to the far future.
    std::lock_guard guard(m_Lock);
    if (m_Reports.empty())
        return std::nullopt;
    Report report = std::move(m_Reports.front());
    m_Reports.pop_front();
    return report;
}

std::optional<ReportMailbox::Report> ReportMailbox::Pop(std::optional<Clock::time_point> deadline)
{
    std::unique_lock guard(m_Lock);
    const auto ready = [this] {
        return !m_Reports.empty();
    };
    if (!deadline)
        m_Arrived.wait(guard, ready);
    else if (*deadline <= Clock::now() ? !ready() : !m_Arrived.wait_until(guard, *deadline, ready))
        return std::nullopt;
    Report report = std::move(m_Reports.front());
    m_Reports.pop_front();
    return report;
}
