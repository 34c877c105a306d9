/*
 * Runs one install job as a chain of stages, each on its own worker. When a previous uninstaller
 * exists, a private copy of it runs first, and its success report (5003) starts the download. The
 * download's success report (1003) then starts the installer. Each stage handler forwards a report
 * to the owner before reacting to it. StopAdvancing and the two stage starters share m_StageMutex,
 * so once the job is stopping no further stage is started.
 */
#include "download/CDownloadInstaller.h"

#include "download/CCurlDownloader.h"
#include "download/CUrlFileDownloader.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "util/Folders.h"
#include "util/Log.h"

CDownloadInstaller::CDownloadInstaller(StatusCallback owner, std::wstring downloadUrl,
                                       std::wstring previousUninstaller, std::wstring installFolder,
                                       bool desktopShortcut, bool startMenuShortcut, bool adminAct)
    : m_Owner(std::move(owner))
    , m_DownloadUrl(std::move(downloadUrl))
    , m_PreviousUninstaller(std::move(previousUninstaller))
    , m_InstallFolder(std::move(installFolder))
    , m_DesktopShortcut(desktopShortcut)
    , m_StartMenuShortcut(startMenuShortcut)
    , m_AdminAct(adminAct)
{
}

CDownloadInstaller::~CDownloadInstaller()
{
    // Stages start one another from their workers; once stopping, none starts another.
    // The uninstaller goes first (it could start the download), then the download (it could
    // start the installation), then the installation.
    m_Stopping = true;
    if (m_Downloader)
        m_Downloader->Cancel();
    m_UnInstaller.reset();
    // A second cancel reaches a download that the uninstaller's worker started while the
    // uninstaller was being joined by the reset above.
    if (m_Downloader)
        m_Downloader->Cancel();
    m_Downloader.reset();
    m_Installer.reset();
}

void CDownloadInstaller::SetParams(std::wstring downloadUrl, std::wstring previousUninstaller,
                                   std::wstring installFolder, bool desktopShortcut,
                                   bool startMenuShortcut, bool adminAct)
{
    // These only change the stored values, which take effect at the next Start. That start copies
    // them into an installer built earlier, but a downloader already built keeps its address and
    // path.
    m_DownloadUrl = std::move(downloadUrl);
    m_PreviousUninstaller = std::move(previousUninstaller);
    m_InstallFolder = std::move(installFolder);
    m_DesktopShortcut = desktopShortcut;
    m_StartMenuShortcut = startMenuShortcut;
    m_AdminAct = adminAct;
}

std::wstring CDownloadInstaller::PackagePath() const
{
    // The package gets a fixed name inside the install folder. Start records this path in
    // m_PackagePath, which the handlers delete after a failed download and after installation.
    return m_InstallFolder + platform::kPathSeparator + L"__Package_Pelinora.exe";
}

void CDownloadInstaller::Start()
{
    m_PackagePath = PackagePath();
    LogRaw(L"DL_TYPE=%d\r\n", m_Options.downloadType);

    // The three stage handlers: each passes the report on to the owner, then reacts to it.
    struct DownloadHandler {
        CDownloadInstaller* job;
        void operator()(int code, double value, const std::wstring& text) const
        {
            // The report is forwarded before the reaction, so the owner hears of a finished
            // download before the installer starts.
            job->m_Owner(code, value, text);
            switch (code) {
            case 1001:
                LogRaw(L"DL_CODE_START\r\n");
                // The folder chain is created on the start report, before any data arrives,
                // because the package path lies inside it.
                CreateFolderChain(job->m_InstallFolder);
                break;
            case 1002:
                LogRaw(L"DL_CODE_PROGRESS\r\n");
                break;
            case 1003:
                LogRaw(L"DOWNLOAD_SUCCESS\r\n");
                // This runs on the downloader's worker and does nothing once the job is stopping.
                job->StartInstaller();
                LogRaw(L"DL_CODE_SUCCESS\r\n");
                break;
            case 1004:
                LogRaw(L"DL_CODE_FAIL\r\n");
                platform::RemoveFile(job->m_PackagePath);
                break;
            default:
                break;
            }
        }
    };
    struct InstallHandler {
        CDownloadInstaller* job;
        void operator()(int code, double value, const std::wstring& text) const
        {
            job->m_Owner(code, value, text);
            switch (code) {
            case 2001:
                LogRaw(L"IST_CODE_START\r\n");
                break;
            case 2002:
                LogRaw(L"DL_CODE_SUCCESS\r\n");
                break;
            case 2003:
                LogRaw(L"INSTALL_SUCCESS\r\n");
                platform::RemoveFile(job->m_PackagePath);
                break;
            case 2004:
                LogRaw(L"IST_CODE_FAIL\r\n");
                platform::RemoveFile(job->m_PackagePath);
                break;
            default:
                break;
            }
        }
    };
    struct UninstallHandler {
        CDownloadInstaller* job;
        void operator()(int code, double value, const std::wstring& text) const
        {
            job->m_Owner(code, value, text);
            switch (code) {
            case 5002:
                LogRaw(L"DL_CODE_SUCCESS\r\n");
                break;
            case 5003:
                LogRaw(L"INSTALL_SUCCESS\r\n");
                // One removal, one download: a repeated report does not start another.
                if (!job->m_DownloadRequested.exchange(true))
                    job->StartDownloader();
                break;
            case 5004:
                LogRaw(L"IST_CODE_FAIL\r\n");
                break;
            default:
                break;
            }
        }
    };

    // The downloader is built once and reused by later starts. Type 2 picks the platform's URL
    // download and any other value picks the curl client. Neither is given a DownloadTrust, so no
    // mirrors, digest or signature apply.
    if (!m_Downloader) {
        const int stallSeconds = m_Options.stallSeconds;
        if (m_Options.downloadType == 2)
            m_Downloader = std::make_unique<CUrlFileDownloader>(
                DownloadHandler{this}, m_DownloadUrl, m_PackagePath, stallSeconds);
        else
            m_Downloader = std::make_unique<CCurlDownloader>(DownloadHandler{this}, m_DownloadUrl,
                                                             m_PackagePath, stallSeconds);
    }
    if (!m_Installer)
        m_Installer = std::make_unique<PackageInstaller>(
            InstallHandler{this}, L"\"" + m_PackagePath + L"\"", m_InstallFolder, m_DesktopShortcut,
            m_StartMenuShortcut, m_AdminAct);
    // These are copied on every start, so values changed by SetParams reach an installer built by
    // an earlier start.
    m_Installer->m_InstallFolder = m_InstallFolder;
    m_Installer->m_InstCmd = m_Options.installCommand;
    m_Installer->m_DesktopShortcut = m_DesktopShortcut;
    m_Installer->m_StartMenuShortcut = m_StartMenuShortcut;
    m_Installer->m_AdminAct = m_AdminAct;

    if (!m_PreviousUninstaller.empty() && platform::PathExists(m_PreviousUninstaller)) {
        const std::wstring temp = PrivateTempFolder();
        // With no private temp folder the copy path stays empty, and the uninstaller is given an
        // empty path.
        const std::wstring copy = temp.empty() ? std::wstring() : temp + kUninstallerCopyName;
        std::wstring oldFolder = platform::FolderOf(m_PreviousUninstaller);
        // A folder longer than kMaxPath - 1 characters is cut to that length rather than rejected.
        if (oldFolder.size() > platform::kMaxPath - 1)
            oldFolder.resize(platform::kMaxPath - 1);
        // A failed copy shows as a missing file. The copy is a new file that only this user can
        // touch, and it can run even when the entry it came from lacks the execute bits (a file
        // system without them, a copy by hand).
        if (!copy.empty() && !platform::CopyFileExclusively(m_PreviousUninstaller, copy))
            platform::RemoveFile(copy);
        // The flag is cleared so that this start's removal can start the download once, even after
        // an earlier start set it.
        m_DownloadRequested = false;
        m_UnInstaller = std::make_unique<UnInstaller>(UninstallHandler{this}, copy, oldFolder);
        {
            std::lock_guard lock(m_StageMutex);
            m_Stage = Stage::Removing;
        }
        m_UnInstaller->Start();
        return; // the download starts on 5003
    }
    StartDownloader();
}

// Marks the job as stopping so neither starter runs again, and cancels the download only when it
// is the current stage. The stage is returned so the caller knows which child may still be
// running; the uninstaller and installer are left to StopChildren.
CDownloadInstaller::Stage CDownloadInstaller::StopAdvancing()
{
    std::lock_guard lock(m_StageMutex);
    m_Stopping = true;
    if (m_Stage == Stage::Downloading && m_Downloader)
        m_Downloader->Cancel();
    return m_Stage;
}

void CDownloadInstaller::StopChildren(bool force)
{
    if (m_UnInstaller)
        m_UnInstaller->Stop(force);
    if (m_Installer)
        m_Installer->Stop(force);
}

void CDownloadInstaller::StartDownloader()
{
    // The lock is held across the start, so a concurrent StopAdvancing either sees Downloading and
    // cancels the download, or has already set m_Stopping and blocked it.
    std::lock_guard lock(m_StageMutex);
    if (m_Stopping)
        return;
    m_Stage = Stage::Downloading;
    m_Downloader->Start();
}

void CDownloadInstaller::StartInstaller()
{
    std::lock_guard lock(m_StageMutex);
    if (m_Stopping)
        return;
    m_Stage = Stage::Installing;
    // A package downloaded over HTTP arrives without the right to run.
    platform::MakeExecutable(m_PackagePath);
    m_Installer->Start();
}
