#include "app/SilentInstall.h"

#include "app/InstallSession.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/TerminationRequests.h"
#include "util/TextConversion.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// Not a job report: the process was asked to end (the value is the signal).
constexpr int kTerminationRequest = -1;

// After a request to end, a running uninstaller or package gets this long to finish, then
// it is asked to stop, and after kStopGrace more it is ended.
constexpr std::chrono::seconds kFinishGrace{60};
constexpr std::chrono::seconds kStopGrace{5};

using Clock = std::chrono::steady_clock;
using StageReport = InstallSession::Report;

// Reports arrive on the job's workers; the main thread takes them in order.
class ReportQueue {
public:
    void Push(StageReport report)
    {
        std::lock_guard lock(m_Mutex);
        m_Reports.push_back(std::move(report));
        m_Changed.notify_one();
    }
    // The next report; nothing when `deadline` passes first.
    std::optional<StageReport> Pop(std::optional<Clock::time_point> deadline)
    {
        std::unique_lock lock(m_Mutex);
        const auto ready = [this] {
            return !m_Reports.empty();
        };
        if (!deadline)
            m_Changed.wait(lock, ready);
        else if (!m_Changed.wait_until(lock, *deadline, ready))
            return std::nullopt;
        StageReport report = std::move(m_Reports.front());
        m_Reports.pop_front();
        return report;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<StageReport> m_Reports;
};

// A package's text reaches a terminal: control characters (escape sequences among them) are
// shown as escapes rather than obeyed.
std::wstring Printable(const std::wstring& text)
{
    std::wstring shown;
    for (const wchar_t c : text) {
        if (c == L'\n')
            shown += L"\\n";
        else if (c == L'\r')
            shown += L"\\r";
        else if (c == L'\t')
            shown += L"\\t";
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            shown += L"\\x" + std::wstring(1, L"0123456789abcdef"[(c >> 4) & 0xF]) +
                     L"0123456789abcdef"[c & 0xF];
        else
            shown.push_back(c);
    }
    return shown;
}

void PrintReport(const StageReport& report, int percent)
{
    std::string line = std::to_string(report.code) + " " + std::to_string(percent) + "%";
    if (!report.text.empty())
        line += " " + ToNarrow(Printable(report.text), platform::kCodePageUtf8);
    std::puts(line.c_str());
    std::fflush(stdout);
}

// The silent front end of an install session: prints every report, turns the outcome into the
// exit code. A request to end the process stops the session from advancing: a download ends at
// once, while a removal or installation that runs is left to finish (for kFinishGrace, then
// stopped) and its outcome handled as usual, so that an installed product is recorded.
class SilentRun {
public:
    SilentRun(std::wstring folder, const InstallRecord& record)
        : m_Session(std::move(folder), record, true, true,
                    [this](int code, double value, const std::wstring& text) {
                        m_Queue.Push({code, value, text});
                    })
    {
    }

    int Run();
    std::wstring PackagePath() const { return m_Session.PackagePath(); }

private:
    std::optional<int> OnTerminationRequest(int signal);
    void OnDeadline();
    int ExitCode(InstallSession::Outcome outcome) const;

    ReportQueue m_Queue;
    platform::TerminationRequests m_Termination{[this](int signal) {
        m_Queue.Push({kTerminationRequest, static_cast<double>(signal), L""});
    }};
    int m_Signal = 0;                            // the request to end, once there is one
    bool m_CutShort = false;                     // a stage was stopped before its end
    std::optional<Clock::time_point> m_Deadline; // when a finishing stage is stopped
    bool m_Forcing = false;                      // the next deadline ends the stage
    InstallSession m_Session;                    // last: it goes first, its workers with it
};

int SilentRun::Run()
{
    m_Session.Start();
    while (true) {
        const std::optional<StageReport> report = m_Queue.Pop(m_Deadline);
        if (!report) {
            OnDeadline();
            continue;
        }
        if (report->code == kTerminationRequest) {
            if (const auto exitCode = OnTerminationRequest(static_cast<int>(report->value)))
                return *exitCode;
            continue;
        }
        const auto outcome = m_Session.Follow(*report);
        PrintReport(*report, m_Session.Percent());
        if (outcome)
            return ExitCode(*outcome);
    }
}

std::optional<int> SilentRun::OnTerminationRequest(int signal)
{
    if (m_Signal != 0)
        return std::nullopt; // already ending, within its bounds
    m_Signal = signal;
    std::fprintf(stderr, "signal %d: ending the installation\n", signal);
    switch (m_Session.StopAdvancing()) {
    case CDownloadInstaller::Stage::Removing:
    case CDownloadInstaller::Stage::Installing:
        m_Deadline = Clock::now() + kFinishGrace;
        return std::nullopt;
    default:
        m_CutShort = true; // a download, or nothing yet
        return 128 + signal;
    }
}

void SilentRun::OnDeadline()
{
    m_CutShort = true;
    m_Session.StopChildren(m_Forcing);
    if (m_Forcing) {
        m_Deadline.reset(); // a killed child ends: its outcome follows
    } else {
        m_Forcing = true;
        m_Deadline = Clock::now() + kStopGrace;
    }
}

int SilentRun::ExitCode(InstallSession::Outcome outcome) const
{
    if (m_Signal != 0 && (m_CutShort || outcome == InstallSession::Outcome::Stopped))
        return 128 + m_Signal;
    return OutcomeExitCode(outcome);
}

} // namespace

int OutcomeExitCode(InstallSession::Outcome outcome)
{
    switch (outcome) {
    case InstallSession::Outcome::Installed:
        return kSilentInstalled;
    case InstallSession::Outcome::DownloadFailed:
        return kSilentDownloadFailed;
    case InstallSession::Outcome::InstallFailed:
        return kSilentInstallFailed;
    default:
        return kSilentUninstallFailed;
    }
}

int RunSilentInstallation(const CommandLineMap& switches)
{
    const InstallRecord record = LoadInstallRecord();
    const auto requested = switches.find(L"-installdir");
    const std::wstring folder = InstallSession::ProposedFolder(
        requested == switches.end() ? std::wstring() : requested->second, record);
    if (!InstallSession::FolderIsUsable(folder)) {
        std::fprintf(stderr, "install folder unusable: %s\n",
                     ToNarrow(folder, platform::kCodePageUtf8).c_str());
        return kSilentFolderUnusable;
    }

    auto run = std::make_unique<SilentRun>(folder, record);
    const int exitCode = run->Run();
    const std::wstring package = run->PackagePath();
    run.reset(); // the job's workers end here
    // Whatever became of the run, no package is left behind (a download stopped just as it
    // completed may have put one in place).
    platform::RemoveFile(package);
    return exitCode;
}
