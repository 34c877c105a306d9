#include "app/Launch.h"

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
    // FIXME: record the tracker's "AppCrashed" event once the analytics tracker exists.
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

    // FIXME: start the analytics integration here when g_InstallerConfig.IsEnableAppAnalytics,
    // before the command line applies; the tracker sets the task recorder.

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

    // FIXME: shut the analytics integration down here when enabled.

    guard.Release();
    return exitCode;
}
