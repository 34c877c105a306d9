/*
 * Wires the job's stages together. Start builds the downloader and installer with one callback
 * that sends every report to React, then starts either the old version's removal or the download.
 * React forwards each report to the owner, then, under m_StageMutex, asks Transition for the next
 * stage and action and logs around it. Perform carries out that action, so each stage is started
 * from the worker of the stage before it. m_Stopping, read by Transition, is how StopAdvancing and
 * the destructor keep a finished stage from starting the next.
 */
#include "job/CDownloadInstaller.h"

#include "download/CCurlDownloader.h"
#include "download/CUrlFileDownloader.h"
#include "download/OfflinePackage.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Utf8.h"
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
    // Cancelled both before and after the uninstaller goes: first a download already running, then
    // one started by a step that read m_Stopping before it was set.
    if (m_Downloader)
        m_Downloader->Cancel();
    m_UnInstaller.reset();
    if (m_Downloader)
        m_Downloader->Cancel();
    m_Downloader.reset();
    m_Installer.reset();
}

void CDownloadInstaller::SetParams(std::wstring downloadUrl, std::wstring previousUninstaller,
                                   std::wstring installFolder, bool desktopShortcut,
                                   bool startMenuShortcut, bool adminAct)
{
    m_DownloadUrl = std::move(downloadUrl);
    m_PreviousUninstaller = std::move(previousUninstaller);
    m_InstallFolder = std::move(installFolder);
    m_DesktopShortcut = desktopShortcut;
    m_StartMenuShortcut = startMenuShortcut;
    m_AdminAct = adminAct;
}

std::wstring CDownloadInstaller::PackagePath() const
{
    return m_InstallFolder + platform::kPathSeparator + L"__Package_Pelinora.exe";
}

void CDownloadInstaller::React(int code, double value, const std::wstring& text)
{
    // The owner hears each report before the step is taken and outside m_StageMutex.
    m_Owner(code, value, text);
    std::lock_guard lock(m_StageMutex);
    const JobStep step = Transition(m_Stage, m_Stopping, code);
    if (step.log != nullptr)
        LogRaw(L"%ls", step.log);
    // Only a real change goes through SetStage, so the log holds no transition from a stage to
    // itself.
    if (step.next != m_Stage)
        SetStage(step.next);
    Perform(step.action);
    // logAfter is written after the action, so it follows anything the action itself logs.
    if (step.logAfter != nullptr)
        LogRaw(L"%ls", step.logAfter);
}

void CDownloadInstaller::Perform(JobAction action)
{
    switch (action) {
    case JobAction::None:
        break;
    case JobAction::MakeInstallFolder:
        CreateFolderChain(m_InstallFolder);
        break;
    case JobAction::StartDownload:
        // Start creates m_Downloader before any stage can report, so it is set whenever this runs.
        m_Downloader->Start();
        break;
    case JobAction::StartInstaller:
        // A package downloaded over HTTP arrives without the right to run.
        platform::MakeExecutable(m_PackagePath);
        m_Installer->Start();
        break;
    case JobAction::RemovePackage:
        // A failed removal that leaves the file in place is deferred to the installer's m_Ended
        // hook; a file that is already gone counts as removed.
        if (!platform::RemoveFile(m_PackagePath) && platform::PathExists(m_PackagePath))
            m_RemovePackageWhenEnded = true;
        break;
    }
}

void CDownloadInstaller::SetStage(Stage stage)
{
    LogLine(L"job stage %ls -> %ls", StageName(m_Stage), StageName(stage));
    m_Stage = stage;
}

void CDownloadInstaller::Start()
{
    // The package path is fixed here, so a later SetParams does not move a run in progress.
    m_PackagePath = PackagePath();
    LogRaw(L"DL_TYPE=%d\r\n", m_Options.downloadType);

    const StatusCallback react = [this](int code, double value, const std::wstring& text) {
        React(code, value, text);
    };

    // The downloader is kept across calls to Start, and only the first call picks its kind: an
    // offline package wins over downloadType, and 2 selects the URL downloader.
    if (!m_Downloader) {
        const int stallSeconds = m_Options.stallSeconds;
        const DownloadTrust& trust = m_Options.trust;
        if (!m_Options.offlinePackage.empty())
            m_Downloader = std::make_unique<OfflinePackage>(react, m_Options.offlinePackage,
                                                            m_PackagePath, trust);
        else if (m_Options.downloadType == 2)
            m_Downloader = std::make_unique<CUrlFileDownloader>(react, m_DownloadUrl, m_PackagePath,
                                                                stallSeconds, trust);
        else
            m_Downloader = std::make_unique<CCurlDownloader>(react, m_DownloadUrl, m_PackagePath,
                                                             stallSeconds, trust);
    }
    if (!m_Installer)
        m_Installer = std::make_unique<PackageInstaller>(react, L"\"" + m_PackagePath + L"\"",
                                                         m_InstallFolder, m_DesktopShortcut,
                                                         m_StartMenuShortcut, m_AdminAct);
    // Reassigned on every Start, also on an installer kept from an earlier call, so values given
    // by SetParams and SetOptions before Start take effect.
    m_Installer->m_InstallFolder = m_InstallFolder;
    m_Installer->m_InstCmd = m_Options.installCommand;
    m_Installer->m_DesktopShortcut = m_DesktopShortcut;
    m_Installer->m_StartMenuShortcut = m_StartMenuShortcut;
    m_Installer->m_AdminAct = m_AdminAct;
    // exchange(false) makes the deferred removal happen at most once, even if the hook runs again.
    m_Installer->m_Ended = [this] {
        if (m_RemovePackageWhenEnded.exchange(false))
            platform::RemoveFile(m_PackagePath);
    };

    // A recorded uninstaller that no longer exists is skipped, and the job goes straight to the
    // download.
    if (!m_PreviousUninstaller.empty() && platform::PathExists(m_PreviousUninstaller)) {
        const std::wstring temp = PrivateTempFolder();
        // Without a private temp folder the copy path stays empty and no copy is attempted.
        const std::wstring copy = temp.empty() ? std::wstring() : temp + kUninstallerCopyName;
        const std::wstring oldFolder(
            platform::CutText(platform::FolderOf(m_PreviousUninstaller), platform::kMaxPath - 1));
        // A failed copy shows as a missing file. The copy is a new file that only this user can
        // touch, and it can run even when the entry it came from lacks the execute bits (a file
        // system without them, a copy by hand).
        if (!copy.empty() && !platform::CopyFileExclusively(m_PreviousUninstaller, copy))
            platform::RemoveFile(copy);
        m_UnInstaller = std::make_unique<UnInstaller>(react, copy, oldFolder);
        {
            std::lock_guard lock(m_StageMutex);
            // The stage is set before the uninstaller starts, so its first report already finds
            // Removing.
            SetStage(Stage::Removing);
        }
        m_UnInstaller->Start();
        return; // the download starts on 5003
    }
    std::lock_guard lock(m_StageMutex);
    // A StopAdvancing that came first leaves the stage as it was, and the download never starts.
    if (m_Stopping)
        return;
    SetStage(Stage::Downloading);
    // Started under the lock, like every action in React, so StopAdvancing cannot come between
    // setting the stage and starting the download.
    m_Downloader->Start();
}

CDownloadInstaller::Stage CDownloadInstaller::StopAdvancing()
{
    std::lock_guard lock(m_StageMutex);
    m_Stopping = true;
    // Cancel runs under the lock, so it cannot interleave with a step that is starting the
    // download.
    if (m_Stage == Stage::Downloading && m_Downloader)
        m_Downloader->Cancel();
    return m_Stage;
}

void CDownloadInstaller::StopChildren(bool force)
{
    // A child that has not started yet still gets the request, because StoppableChild replays it
    // once the child starts.
    if (m_UnInstaller)
        m_UnInstaller->Stop(force);
    if (m_Installer)
        m_Installer->Stop(force);
}
