#include "app/SilentInstall.h"

#include "app/InstallerConfig.h"
#include "app/InstallRecords.h"
#include "app/TaskTracking.h"
#include "download/CDownloadInstaller.h"
#include "platform/FileSystem.h"
#include "platform/TerminationRequests.h"
#include "util/Admin.h"
#include "util/Folders.h"
#include "util/HardDiskManager.h"
#include "util/Stopwatch.h"
#include "util/TextConversion.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cwctype>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace {

constexpr std::uint64_t kRequiredFreeBytes = 1ull << 30;

// Not a job report: the process was asked to end (the value is the signal).
constexpr int kTerminationRequest = -1;

// After a request to end, a running uninstaller or package gets this long to finish, then
// it is asked to stop, and after kStopGrace more it is ended.
constexpr std::chrono::seconds kFinishGrace{60};
constexpr std::chrono::seconds kStopGrace{5};

using Clock = std::chrono::steady_clock;

struct StageReport {
    int code;
    double value;
    std::wstring text;
};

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

// The folder to install into: the one asked for, else the recorded one, else the default. A
// relative folder is taken from the current one and recorded whole, so that a later run from
// elsewhere finds the same folder.
std::wstring InstallFolderFor(const CommandLineMap& switches, const InstallRecord& record)
{
    if (const auto folder = switches.find(L"-installdir");
        folder != switches.end() && !folder->second.empty())
        return platform::AbsolutePath(folder->second);
    if (!record.previousInstallFolder.empty())
        return record.previousInstallFolder;
    return platform::UserDataFolder() + L"/Valko/QZPelinora";
}

bool FolderIsUsable(const std::wstring& folder)
{
    if (!CreateFolderChain(folder) || !platform::IsWritableFolder(folder))
        return false;
    Utils::HardDiskManager disk;
    return disk.CheckFreeSpace(platform::NearestExistingAncestor(folder)) &&
           disk.m_FreeBytesForCaller >= kRequiredFreeBytes;
}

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
        line += " " + ToNarrow(Printable(report.text), 65001);
    std::puts(line.c_str());
    std::fflush(stdout);
}

} // namespace

namespace {

// A package may announce any number: the bar shows 0 to 100 per cent, and nothing outside the
// int range is ever converted.
int ClampedPercent(double percent)
{
    if (std::isnan(percent))
        return 0;
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

} // namespace

int ProgressFormula::Percent(int code, double value)
{
    switch (code) {
    case report::kDownloadProgress:
        m_Percent = ClampedPercent(value * m_DownloadScale * 100.0);
        break;
    case report::kInstallProgress:
        m_InstallFraction = std::max(std::min(m_InstallFraction + 0.15, 0.95), value);
        m_Percent =
            ClampedPercent(((1.0 - m_DownloadScale) * m_InstallFraction + m_DownloadScale) * 100.0);
        break;
    case report::kInstalled:
        m_Percent = 100;
        break;
    default:
        break;
    }
    return m_Percent;
}

namespace {

// Follows the job's reports to an outcome. A request to end the process stops the job from
// advancing: a download ends at once, while a removal or installation that runs is left to
// finish (for kFinishGrace, then stopped) and its outcome handled as usual, so that an installed
// product is recorded.
class SilentRun {
public:
    SilentRun(std::wstring folder, std::wstring previousUninstaller)
        : m_Folder(std::move(folder))
        , m_Job(
              [this](int code, double value, const std::wstring& text) {
                  m_Queue.Push({code, value, text});
              },
              g_InstallerConfig.DownloadUrl, std::move(previousUninstaller), m_Folder, true, true,
              IsConsoleUserAdmin())
    {
        m_Job.SetOptions({g_InstallerConfig.DownloadType, g_InstallerConfig.StallTimeout,
                          g_InstallerConfig.InstCmd});
    }

    int Run();
    std::wstring PackagePath() const { return m_Job.PackagePath(); }

private:
    // The exit code once a report ends the run; nothing while it goes on.
    std::optional<int> Handle(const StageReport& report);
    std::optional<int> OnTerminationRequest(int signal);
    void OnDeadline();
    int Finished(int code) const { return m_Signal != 0 && m_CutShort ? 128 + m_Signal : code; }

    ReportQueue m_Queue;
    platform::TerminationRequests m_Termination{[this](int signal) {
        m_Queue.Push({kTerminationRequest, static_cast<double>(signal), L""});
    }};
    std::wstring m_Folder;
    ProgressFormula m_Progress{g_InstallerConfig.DownloadScale};
    std::wstring m_UninstallEntry;
    Stopwatch m_Download;
    int m_Signal = 0;                            // the request to end, once there is one
    bool m_CutShort = false;                     // a stage was stopped before its end
    std::optional<Clock::time_point> m_Deadline; // when a finishing stage is stopped
    bool m_Forcing = false;                      // the next deadline ends the stage
    CDownloadInstaller m_Job;                    // last: it goes first, its workers with it
};

int SilentRun::Run()
{
    m_Job.Start();
    while (true) {
        const std::optional<StageReport> report = m_Queue.Pop(m_Deadline);
        if (!report) {
            OnDeadline();
            continue;
        }
        if (const auto exitCode = Handle(*report))
            return *exitCode;
    }
}

std::optional<int> SilentRun::OnTerminationRequest(int signal)
{
    if (m_Signal != 0)
        return std::nullopt; // already ending, within its bounds
    m_Signal = signal;
    std::fprintf(stderr, "signal %d: ending the installation\n", signal);
    switch (m_Job.StopAdvancing()) {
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
    m_Job.StopChildren(m_Forcing);
    if (m_Forcing) {
        m_Deadline.reset(); // a killed child ends: its outcome follows
    } else {
        m_Forcing = true;
        m_Deadline = Clock::now() + kStopGrace;
    }
}

std::optional<int> SilentRun::Handle(const StageReport& report)
{
    if (report.code == kTerminationRequest)
        return OnTerminationRequest(static_cast<int>(report.value));
    PrintReport(report, m_Progress.Percent(report.code, report.value));
    switch (report.code) {
    case report::kDownloadStarted:
        m_Download.Start();
        TrackTask(L"开始下载大包", 0.0f, L"", kInstallerTaskOptions);
        break;
    case report::kDownloaded:
        TrackTask(L"大包下载完毕", m_Download.Elapsed(), L"", kInstallerTaskOptions);
        break;
    case report::kInstallStarted:
        WriteInstallerFacts(m_Folder);
        break;
    case report::kInstallPath:
        m_Folder = report.text; // where the package says it installed the product
        break;
    case report::kUninstallEntry:
        m_UninstallEntry = report.text;
        break;
    case report::kInstalled:
        TrackTask(L"安装成功", m_Download.Elapsed(), L"", kInstallerTaskOptions);
        SaveInstallRecord(m_Folder, m_UninstallEntry);
        WriteInstallerFacts(m_Folder);
        return Finished(kSilentInstalled);
    case report::kDownloadFailed:
        ReportDownloadFailure(report.code, report.value, report.text, m_Job.PackagePath());
        return Finished(kSilentDownloadFailed);
    case report::kInstallFailed:
        ReportInstallFailure(report.code, report.value, report.text);
        return Finished(kSilentInstallFailed);
    case report::kRemoved:
        if (m_Signal != 0)
            return 128 + m_Signal; // removed; the download was not to start
        break;
    case report::kRemoveFailed:
        return Finished(kSilentUninstallFailed);
    default:
        break;
    }
    return std::nullopt;
}

} // namespace

int RunSilentInstallation(const CommandLineMap& switches)
{
    const InstallRecord record = LoadInstallRecord();
    std::wstring folder = InstallFolderFor(switches, record);
    if (!FolderIsUsable(folder)) {
        std::fprintf(stderr, "install folder unusable: %s\n", ToNarrow(folder, 65001).c_str());
        return kSilentFolderUnusable;
    }
    // Over the previous version only in its own folder, and only when it allows it.
    const std::wstring previousUninstaller =
        ShouldKeepPreviousVersion(folder, record.previousInstallFolder)
            ? std::wstring()
            : record.previousUninstaller;

    auto run = std::make_unique<SilentRun>(folder, previousUninstaller);
    const int exitCode = run->Run();
    const std::wstring package = run->PackagePath();
    run.reset(); // the job's workers end here
    // Whatever became of the run, no package is left behind (a download stopped just as it
    // completed may have put one in place).
    platform::RemoveFile(package);
    return exitCode;
}
