#include "app/Launch.h"

#include "app/AnalyticsIntegration.h"
#include "app/InstallerConfig.h"
#include "app/SilentInstall.h"
#include "app/SingleInstanceGuard.h"
#include "app/TaskTracking.h"
#include "platform/CrashHandler.h"
#include "platform/Environment.h"

namespace {

constexpr int kExitNormal = 0;
constexpr int kExitAlreadyRunning = -1;

} // namespace

void HardenLibrarySearch()
{
    platform::HardenLibrarySearch();
}

int CrashFilter()
{
    TrackTask(L"崩溃退出", 0.0f, L"", kInstallerTaskOptions);
    TrackCrash();
    return platform::kCrashContinueSearch;
}

int InstallerMain()
{
    HardenLibrarySearch();
    platform::InstallCrashHandler(&CrashFilter);

    SingleInstanceGuard guard;
    guard.Acquire();
    if (!guard.IsHeld())
        return kExitAlreadyRunning;

    // Before the command line applies: the tracker's identity comes from the file.
    StartAnalytics();

    const CommandLineMap switches = ParseCommandLine();
    g_InstallerConfig.ApplyCommandLine(switches);

    TrackTask(L"下载器启动", 0.0f, L"", kInstallerTaskOptions);

    int exitCode = kExitNormal;
    if (const auto silent = switches.find(L"-silent");
        silent != switches.end() && silent->second == L"true") {
        exitCode = RunSilentInstallation(switches);
    } else {
        // FIXME: prepare the UI toolkit, then create, centre and run the main window modally;
        // the window owns the download-and-install job. Until the window exists a windowed
        // run ends here, configured.
    }

    // Also when the command line turned analytics off after it started: the tracker's worker
    // must end before the process does, and what it holds is saved for the next run.
    ShutdownAnalytics();

    guard.Release();
    return exitCode;
}
