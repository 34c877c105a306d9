#include "app/Launch.h"

#include "app/AnalyticsIntegration.h"
#include "app/InstallerConfig.h"
#include "app/MainWnd.h"
#include "app/SilentInstall.h"
#include "app/SingleInstanceGuard.h"
#include "app/TaskTracking.h"
#include "platform/CrashHandler.h"
#include "platform/Environment.h"
#include "platform/TerminationRequests.h"
#include "platform/TlsTrust.h"
#include "platform/Window.h"
#include "uikit/core/UiContext.h"
#include "uikit/resources/ResourceLocation.h"

#include <atomic>
#include <cstdio>

namespace {

constexpr int kExitNormal = 0;
constexpr int kExitAlreadyRunning = -1;
constexpr int kExitNoWindow = 1;

int RunMainWindow()
{
    // The skin is a 7z archive built into the executable.
    uikit::ResourceLocation::SetArchivePreload(true);
    // Ctrl+C at a terminal, or the session ending, closes the window; a request that comes
    // before the window exists is carried out as soon as it does.
    std::atomic<int> requested{0};
    std::atomic<platform::WindowHandle> target{0};
    const platform::TerminationRequests termination([&](int signal) {
        requested.store(signal);
        if (const platform::WindowHandle window = target.load())
            platform::PostMessage(window, MainWnd::kTerminateMessage,
                                  static_cast<std::uintptr_t>(signal), 0);
    });
    MainWnd window;
    if (window.Create(0, L"Tovanel", 0, 0, 100, 100) == 0) {
        std::fputs("cannot open the installer window (no display?); -silent=true installs "
                   "without one\n",
                   stderr);
        return kExitNoWindow;
    }
    // The markup's "size" decides the window's.
    const uikit::Size size = window.GetPaintManager().GetInitSize();
    if (size.cx > 0 && size.cy > 0)
        platform::ResizeWindow(window.GetHWND(), size.cx, size.cy);
    window.CenterWindow();
    target.store(window.GetHWND());
    if (const int signal = requested.load())
        platform::PostMessage(window.GetHWND(), MainWnd::kTerminateMessage,
                              static_cast<std::uintptr_t>(signal), 0);
    window.ShowModal();
    return window.ExitCode();
}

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
        exitCode = RunMainWindow();
    }

    // Also when the command line turned analytics off after it started: the tracker's worker
    // must end before the process does, and what it holds is saved for the next run.
    ShutdownAnalytics();

    guard.Release();
    return exitCode;
}
