/*
 * Holds one installation session: it picks and checks the target folder, owns the
 * CDownloadInstaller job, and turns each report the job sends into progress, task events and saved
 * records. The owner calls Start, passes every report to Follow, and may call StopAdvancing.
 * Follow remembers the folder and uninstall entry that the package reports, so that kInstalled can
 * save them, and its result comes from OutcomeOf together with the stopped flag.
 */
#include "job/InstallSession.h"

#include "job/FailureReports.h"
#include "job/TaskTracking.h"
#include "platform/FileSystem.h"
#include "util/Admin.h"
#include "util/Folders.h"
#include "util/HardDiskManager.h"

namespace {

// 1 GiB, compared with the bytes free to the caller.
constexpr std::uint64_t kRequiredFreeBytes = 1ull << 30;

std::wstring PreviousUninstallerFor(const std::wstring& folder, const InstallRecord& record)
{
    // When the new installation keeps the previous version, no uninstaller is passed and the job
    // skips the removal stage.
    return ShouldKeepPreviousVersion(folder, record.previousInstallFolder)
               ? std::wstring()
               : record.previousUninstaller;
}

} // namespace

std::wstring InstallSession::DefaultFolder()
{
    return DefaultFolderFor(IsConsoleUserAdmin(), IsUserAdmin());
}

std::wstring InstallSession::DefaultFolderFor(bool consoleUserIsAdmin, bool elevated)
{
    constexpr wchar_t kSeparator = platform::kPathSeparator;
    const std::wstring user = platform::UserDataFolder();
    // With the console user not admin but the process elevated, or with no user data folder, the
    // result falls through to the program files folder.
    if ((consoleUserIsAdmin || !elevated) && !user.empty())
        return user + kSeparator + L"Valko" + kSeparator + L"QZPelinora";
#ifdef _WIN32
    // Programs for every user stand right below Program Files.
    return platform::ProgramFilesFolder() + kSeparator + L"QZPelinora";
#else
    // Below /opt, a provider's folder is the custom.
    return platform::ProgramFilesFolder() + kSeparator + L"Valko" + kSeparator + L"QZPelinora";
#endif
}

std::wstring InstallSession::ProposedFolder(const std::wstring& requested,
                                            const InstallRecord& record)
{
    // A requested folder wins and is made absolute; a recorded folder is used as it was stored.
    if (!requested.empty())
        return platform::AbsolutePath(requested);
    if (!record.previousInstallFolder.empty())
        return record.previousInstallFolder;
    return DefaultFolder();
}

bool InstallSession::FolderIsUsable(const std::wstring& folder)
{
    // FolderCanBeMade creates the folder chain, so the folder stays in place even when the room
    // check fails.
    return FolderCanBeMade(folder) && HasRoomFor(folder);
}

bool InstallSession::FolderCanBeMade(const std::wstring& folder)
{
    return CreateFolderChain(folder) && platform::IsWritableFolder(folder);
}

bool InstallSession::HasRoomFor(const std::wstring& folder)
{
    Utils::HardDiskManager disk;
    // Measured at the nearest existing ancestor, so room can be checked for a folder not yet
    // created.
    return disk.CheckFreeSpace(platform::NearestExistingAncestor(folder)) &&
           disk.m_FreeBytesForCaller >= kRequiredFreeBytes;
}

InstallSession::InstallSession(const Settings& settings, std::wstring folder,
                               const InstallRecord& record, bool desktopShortcut,
                               bool startMenuShortcut, StatusCallback post)
    : m_Folder(std::move(folder))
    , m_Progress(settings.downloadScale)
    , m_Job(std::move(post), settings.downloadUrl, PreviousUninstallerFor(m_Folder, record),
            m_Folder, desktopShortcut, startMenuShortcut, IsConsoleUserAdmin())
{
    // Options are set here, before Start reads them.
    m_Job.SetOptions(settings.job);
}

void InstallSession::Start()
{
    m_Job.Start();
}

CDownloadInstaller::Stage InstallSession::StopAdvancing()
{
    m_Stopped = true;
    return m_Job.StopAdvancing();
}

std::optional<InstallSession::Outcome> InstallSession::Follow(const Report& report)
{
    // Computed for every report before the switch, so m_Percent also follows reports the switch
    // ignores.
    m_Percent = m_Progress.Percent(report.code, report.value);
    // What the owner keeps of each report: task events, the product's facts, the records.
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
        // Replaces the chosen folder for the record saved on kInstalled and for the facts written
        // then.
        m_Folder = report.text; // where the package says it installed the product
        break;
    case report::kUninstallEntry:
        m_UninstallEntry = report.text;
        break;
    case report::kInstalled:
        TrackTask(L"安装成功", m_Download.Elapsed(), L"", kInstallerTaskOptions);
        SaveInstallRecord(m_Folder, m_UninstallEntry);
        // Written again, now into the folder the package reported, which may differ from the one
        // used at kInstallStarted.
        WriteInstallerFacts(m_Folder);
        break;
    case report::kDownloadFailed:
        ReportDownloadFailure(report.code, report.value, report.text, m_Job.PackagePath());
        break;
    case report::kInstallFailed:
        ReportInstallFailure(report.code, report.value, report.text);
        break;
    default:
        break;
    }
    // The outcome depends both on the code and on whether StopAdvancing was called.
    return OutcomeOf(report.code, m_Stopped);
}
