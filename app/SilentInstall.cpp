#include "app/SilentInstall.h"

#include "app/InstallerConfig.h"
#include "app/InstallRecords.h"
#include "app/TaskTracking.h"
#include "download/CDownloadInstaller.h"
#include "platform/FileSystem.h"
#include "util/Admin.h"
#include "util/Folders.h"
#include "util/HardDiskManager.h"
#include "util/Stopwatch.h"
#include "util/TextConversion.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

namespace {

constexpr std::uint64_t kRequiredFreeBytes = 1ull << 30;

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
    StageReport Pop()
    {
        std::unique_lock lock(m_Mutex);
        m_Changed.wait(lock, [this] { return !m_Reports.empty(); });
        StageReport report = std::move(m_Reports.front());
        m_Reports.pop_front();
        return report;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<StageReport> m_Reports;
};

// The folder to install into: the one asked for, else the recorded one, else the default.
std::wstring InstallFolderFor(const CommandLineMap& switches, const InstallRecord& record)
{
    if (const auto folder = switches.find(L"-installdir");
        folder != switches.end() && !folder->second.empty())
        return folder->second;
    if (!record.previousInstallFolder.empty())
        return record.previousInstallFolder;
    return platform::UserDataFolder() + L"/Valko/QZPelinora";
}

bool FolderIsUsable(const std::wstring& folder)
{
    if (!CreateFolderChain(folder))
        return false;
    Utils::HardDiskManager disk;
    return disk.CheckFreeSpace(platform::NearestExistingAncestor(folder)) &&
           disk.m_FreeBytesForCaller >= kRequiredFreeBytes;
}

void PrintReport(const StageReport& report, int percent)
{
    std::string line = std::to_string(report.code) + " " + std::to_string(percent) + "%";
    if (!report.text.empty())
        line += " " + ToNarrow(report.text, 65001);
    std::puts(line.c_str());
    std::fflush(stdout);
}

} // namespace

int ProgressFormula::Percent(int code, double value)
{
    switch (code) {
    case 1002:
        m_Percent = static_cast<int>(value * m_DownloadScale * 100.0);
        break;
    case 2002:
        m_InstallFraction = std::max(std::min(m_InstallFraction + 0.15, 0.95), value);
        m_Percent = static_cast<int>(
            ((1.0 - m_DownloadScale) * m_InstallFraction + m_DownloadScale) * 100.0);
        break;
    case 2003:
        m_Percent = 100;
        break;
    default:
        break;
    }
    return m_Percent;
}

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

    ReportQueue queue;
    ProgressFormula progress(g_InstallerConfig.DownloadScale);
    CDownloadInstaller job(
        [&queue](int code, double value, const std::wstring& text) {
            queue.Push({code, value, text});
        },
        g_InstallerConfig.DownloadUrl, previousUninstaller, folder, true, true,
        IsConsoleUserAdmin());
    job.Start();
    std::wstring uninstallEntry;
    Stopwatch download;
    while (true) {
        const StageReport report = queue.Pop();
        PrintReport(report, progress.Percent(report.code, report.value));
        switch (report.code) {
        case 1001:
            download.Start();
            TrackTask(L"开始下载大包", 0.0f, L"", kInstallerTaskOptions);
            break;
        case 1003:
            TrackTask(L"大包下载完毕", download.Elapsed(), L"", kInstallerTaskOptions);
            break;
        case 2001:
            WriteInstallerFacts(folder);
            break;
        case 3000:
            folder = report.text; // where the package says it installed the product
            break;
        case 3003:
            uninstallEntry = report.text;
            break;
        case 2003:
            TrackTask(L"安装成功", download.Elapsed(), L"", kInstallerTaskOptions);
            SaveInstallRecord(folder, uninstallEntry);
            WriteInstallerFacts(folder);
            return kSilentInstalled;
        case 1004:
            ReportDownloadFailure(report.code, report.value, report.text, job.PackagePath());
            return kSilentDownloadFailed;
        case 2004:
            ReportInstallFailure(report.code, report.value, report.text);
            return kSilentInstallFailed;
        case 5004:
            return kSilentUninstallFailed;
        default:
            break;
        }
    }
}
