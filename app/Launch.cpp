#include "app/Launch.h"

#include "app/AnalyticsIntegration.h"
#include "app/InstallerConfig.h"
#include "app/MainWnd.h"
#include "app/SilentInstall.h"
#include "app/SingleInstanceGuard.h"
#include "job/TaskTracking.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CrashHandler.h"
#include "platform/DebugOutput.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Font.h"
#include "platform/TerminationRequests.h"
#include "platform/TlsTrust.h"
#include "platform/Window.h"
#include "uikit/core/UiContext.h"
#include "uikit/resources/ResourceLocation.h"
#include "util/Folders.h"
#include "util/TextConversion.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cwchar>
#include <thread>
#include <vector>

namespace {

constexpr int kExitNormal = 0;
constexpr int kExitAlreadyRunning = -1;
constexpr int kExitNoWindow = 1;

constexpr std::size_t kKeptLogs = 5;

// Where this run's diagnostic log goes besides standard error: -log=PATH, else a new file among
// the last runs' in the user's state folder (the newest five kept), for the user to send to
// support. Empty when there is no such file.
std::wstring StartRunLog(const CommandLineMap& switches)
{
    std::wstring path;
    if (const auto given = switches.find(L"-log");
        given != switches.end() && !given->second.empty()) {
        path = platform::AbsolutePath(given->second);
    } else {
        const std::wstring state = platform::LocalAppDataFolder();
        const std::wstring folder =
            state + platform::kPathSeparator + L"Pelinora" + platform::kPathSeparator + L"logs";
        if (state.empty() || !CreateFolderChain(platform::FolderOf(folder)) ||
            !platform::EnsurePrivateFolder(folder))
            return {};
        std::vector<std::wstring> logs;
        for (const std::wstring& name : platform::ListFolder(folder))
            if (name.starts_with(L"TovanelSetup-") && name.ends_with(L".log"))
                logs.push_back(name);
        std::sort(logs.begin(), logs.end()); // the names carry the time
        while (logs.size() >= kKeptLogs) {
            platform::RemoveFile(folder + platform::kPathSeparator + logs.front());
            logs.erase(logs.begin());
        }
        const platform::LocalTime t = platform::CurrentLocalTime();
        wchar_t name[64];
        std::swprintf(name, std::size(name), L"TovanelSetup-%04d%02d%02d-%02d%02d%02d.%03d.log",
                      t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
        path = folder + platform::kPathSeparator + name;
    }
    return platform::SetDebugOutputFile(path) ? path : std::wstring();
}

int RunMainWindow()
{
    // The toolkit's state, for the window's whole life.
    const uikit::UiContext toolkit;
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
    // A display that goes away (logout, a lost remote session) ends the installer as the end of
    // the session would, within the same bounds.
    platform::SetDisplayLostHandler([&] {
        if (const platform::WindowHandle window = target.load())
            platform::PostMessage(window, MainWnd::kTerminateMessage, platform::kSessionEndRequest,
                                  MainWnd::kDisplayLost);
    });
    MainWnd window(g_InstallerConfig);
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

    // The window's first paint waits for the system's fonts, which take tens of milliseconds to
    // load (more under some systems' text libraries); they load meanwhile, beside the log, the
    // analytics and the window's creation.
    std::jthread fonts;
    if (!silent)
        fonts = std::jthread(&platform::PrepareFonts);

    const std::wstring log = StartRunLog(switches);

    // Before any connection is made, analytics included.
    platform::SetExtraCaFile(g_InstallerConfig.CaFile);
    EnableTaskTracking(g_InstallerConfig.IsEnableAppAnalytics);

    // Before the command line applies: the tracker's identity comes from the file.
    StartAnalytics(g_InstallerConfig);

    g_InstallerConfig.ApplyCommandLine(switches);
    EnableTaskTracking(g_InstallerConfig.IsEnableAppAnalytics);

    TrackTask(L"下载器启动", 0.0f, L"", kInstallerTaskOptions);

    int exitCode = kExitNormal;
    if (silent) {
        exitCode = RunSilentInstallation(g_InstallerConfig, switches);
        if (exitCode != kExitNormal && !log.empty())
            std::fprintf(stderr, "the log of this run: %s\n",
                         ToNarrow(log, platform::kCodePageSystem).c_str());
    } else {
        exitCode = RunMainWindow();
    }

    // Also when the command line turned analytics off after it started: the tracker's worker
    // must end before the process does, and what it holds is saved for the next run.
    ShutdownAnalytics();

    guard.Release();
    return exitCode;
}
