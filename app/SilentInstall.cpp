#include "app/SilentInstall.h"

#include "app/InstallSettings.h"
#include "job/InstallSession.h"
#include "job/ReportMailbox.h"
#include "job/StopPolicy.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/TerminationRequests.h"
#include "util/TextConversion.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Not a job report: the process was asked to end (the value is the signal).
constexpr int kTerminationRequest = -1;

using Clock = std::chrono::steady_clock;
using StageReport = InstallSession::Report;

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
// exit code. A request to end the process is carried out by the stop policy.
class SilentRun {
public:
    SilentRun(const InstallerConfig& config, std::wstring folder, const InstallRecord& record)
        : m_Session(InstallSettingsOf(config), std::move(folder), record, true, true,
                    [this](int code, double value, const std::wstring& text) {
                        m_Mailbox.Push({code, value, text});
                    })
    {
    }

    int Run();
    std::wstring PackagePath() const { return m_Session.PackagePath(); }

private:
    // The exit code when the run ends with this request, else nothing.
    std::optional<int> OnTerminationRequest(int signal);

    ReportMailbox m_Mailbox;
    platform::TerminationRequests m_Termination{[this](int signal) {
        m_Mailbox.Push({kTerminationRequest, static_cast<double>(signal), L""});
    }};
    StopPolicy m_Stop;
    std::optional<Clock::time_point> m_Deadline; // when the stop policy is asked again
    InstallSession m_Session;                    // last: it goes first, its workers with it
};

int SilentRun::Run()
{
    m_Session.Start();
    while (true) {
        const std::optional<StageReport> report = m_Mailbox.Pop(m_Deadline);
        if (!report) {
            const auto wait = m_Stop.OnDeadline(m_Session);
            m_Deadline.reset();
            if (wait)
                m_Deadline = Clock::now() + *wait;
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
            return m_Stop.ExitCode(outcome);
    }
}

std::optional<int> SilentRun::OnTerminationRequest(int signal)
{
    const StopPolicy::Step step = m_Stop.Request(signal, &m_Session);
    if (step == StopPolicy::Step::AlreadyEnding)
        return std::nullopt;
    std::fprintf(stderr, "signal %d: ending the installation\n", signal);
    if (step == StopPolicy::Step::EndNow)
        return m_Stop.ExitCode(std::nullopt);
    m_Deadline = Clock::now() + StopPolicy::kFinishGrace;
    return std::nullopt;
}

} // namespace

int RunSilentInstallation(const InstallerConfig& config, const CommandLineMap& switches)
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

    auto run = std::make_unique<SilentRun>(config, folder, record);
    const int exitCode = run->Run();
    const std::wstring package = run->PackagePath();
    run.reset(); // the job's workers end here
    // Whatever became of the run, no package is left behind (a download stopped just as it
    // completed may have put one in place).
    platform::RemoveFile(package);
    return exitCode;
}
