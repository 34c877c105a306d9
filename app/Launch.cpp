#include "app/Launch.h"

#include "app/AnalyticsIntegration.h"
#include "app/InstallerConfig.h"
#include "app/SilentInstall.h"
#include "app/SingleInstanceGuard.h"
#include "app/TaskTracking.h"
#include "platform/CrashHandler.h"
#include "platform/Environment.h"
#include "platform/TlsTrust.h"
#include "uikit/core/UiContext.h"

#include <cstdio>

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

    const CommandLineMap switches = ParseCommandLine();
    const auto silentSwitch = switches.find(L"-silent");
    const bool silent = silentSwitch != switches.end() && silentSwitch->second == L"true";

    SingleInstanceGuard guard;
    guard.Acquire();
    if (!guard.IsHeld()) {
        // A window says nothing and leaves the running installer in front; a silent run is
        // watched by a script or a person at a terminal, who needs to know why it did nothing.
        if (!guard.IsHeldByAnother())
            std::fputs("cannot take the single-instance lock: no usable place for it\n", stderr);
        else if (silent)
            std::fputs("another installation is running\n", stderr);
        return kExitAlreadyRunning;
    }

    // Before any connection is made, analytics included.
    platform::SetExtraCaFile(g_InstallerConfig.CaFile);

    // Before the command line applies: the tracker's identity comes from the file.
    StartAnalytics();

    g_InstallerConfig.ApplyCommandLine(switches);

    TrackTask(L"下载器启动", 0.0f, L"", kInstallerTaskOptions);

    // The toolkit's state, for the whole run.
    const uikit::UiContext toolkit;

    int exitCode = kExitNormal;
    if (silent) {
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
