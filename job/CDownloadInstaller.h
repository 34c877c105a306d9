#pragma once

#include "download/CDownloader.h"
#include "install/PackageInstaller.h"
#include "install/UnInstaller.h"
#include "job/StageMachine.h"
#include "util/StatusCallback.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

// The download-and-install job: removes the previous version when one is recorded, downloads
// the package into the install folder, runs it silently and reports every stage to its owner.
// The job holds no thread; each stage runs on a worker of its own, and the owner callback is
// called on those workers. What a report means and what starts next is the stage machine's
// (job/StageMachine.h).
class CDownloadInstaller {
public:
    CDownloadInstaller(StatusCallback owner, std::wstring downloadUrl,
                       std::wstring previousUninstaller, std::wstring installFolder,
                       bool desktopShortcut, bool startMenuShortcut, bool adminAct);
    // Stops every stage still running and waits for its worker; no report reaches the owner
    // after the destructor has returned.
    ~CDownloadInstaller();
    CDownloadInstaller(const CDownloadInstaller&) = delete;
    CDownloadInstaller& operator=(const CDownloadInstaller&) = delete;

    void SetParams(std::wstring downloadUrl, std::wstring previousUninstaller,
                   std::wstring installFolder, bool desktopShortcut, bool startMenuShortcut,
                   bool adminAct);

    // How the job downloads and what it adds to the package's command line; set by the owner
    // from its configuration before Start.
    struct Options {
        int downloadType = 1; // 2: the platform's URL download; anything else: the transfer client
        int stallSeconds = CDownloader::kDefaultStallSeconds;
        std::wstring installCommand; // extra installer arguments
        std::wstring offlinePackage; // a package file to take instead of downloading one
        DownloadTrust trust;         // mirrors, digest, signature key, kept downloads
    };
    void SetOptions(Options options) { m_Options = std::move(options); }

    // Owner's thread: starts the first stage (the previous version's removal, else the download)
    // on a worker of its own and returns at once.
    void Start();

    using Stage = JobStage;

    // Owner's thread, once the job has started: no stage starts another from now on. A download
    // in progress ends at once and reports nothing more; a removal or an installation goes on
    // and its outcome (5003/5004, 2003/2004) is still reported. Returns the stage that was
    // running.
    Stage StopAdvancing();
    // Owner's thread: asks the uninstaller or package that runs to stop, or with `force` ends
    // it; its outcome is reported as usual.
    void StopChildren(bool force);

    // <install folder>/__Package_Pelinora.exe
    std::wstring PackagePath() const;

    static constexpr const wchar_t* kUninstallerCopyName = L"QZPelinora_un_asa.exe";

private:
    // The one handler of every stage's reports (on the stage's worker): passes the report on to
    // the owner, then takes the stage machine's step for it.
    void React(int code, double value, const std::wstring& text);
    void Perform(JobAction action);
    // Every change of the stage goes through here (m_StageMutex held) and is logged.
    void SetStage(Stage stage);

    StatusCallback m_Owner;
    std::wstring m_DownloadUrl;
    std::wstring m_PreviousUninstaller;
    std::wstring m_InstallFolder;
    std::wstring m_PackagePath;
    bool m_DesktopShortcut;
    bool m_StartMenuShortcut;
    bool m_AdminAct;
    Options m_Options;
    // Orders each step, and the start of a stage, against StopAdvancing. Recursive: a stage
    // may report before its Start returns, on the same thread.
    std::recursive_mutex m_StageMutex;
    Stage m_Stage = Stage::None;
    std::atomic<bool> m_Stopping{false};
    // The package could not be removed while it ran (Windows keeps a running program's file):
    // it is removed once it has ended.
    std::atomic<bool> m_RemovePackageWhenEnded{false};
    std::unique_ptr<CDownloader> m_Downloader;
    std::unique_ptr<PackageInstaller> m_Installer;
    std::unique_ptr<UnInstaller> m_UnInstaller;
};
