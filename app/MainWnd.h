#pragma once

#include "app/InstallerConfig.h"
#include "download/InstallerTheme.h"
#include "job/InstallRecords.h"
#include "job/InstallSession.h"
#include "job/ReportMailbox.h"
#include "job/StopPolicy.h"
#include "ui/InstallerWnd.h"
#include "ui/ThemeSlides.h"
#include "util/Stopwatch.h"
#include "util/Thread.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace uikit {
class Control;
class TabLayout;
class Edit;
class Progress;
} // namespace uikit

// The installer's main window, the windowed front end of an install session: four pages in
// "mainTabLt" (0 welcome and terms, 1 custom folder and shortcuts, 2 progress, 3 finished). It
// decides and checks the folder, starts the session, shows its reports as progress, pages and
// dialogs, runs the theme's slides behind the progress page and opens the product at the end.
//
// Threads: the session's workers hand reports to a mailbox that the window and the workers
// share; a posted wake-up makes the UI thread take them. A report that comes after the window
// is gone stays in the mailbox and goes with it.
class MainWnd : public ui::InstallerWnd {
public:
    // The window keeps its own copy of the settings.
    explicit MainWnd(InstallerConfig config);
    ~MainWnd() override;

    void InitWindow() override;

    // Checks the folder and starts an installation into it; false when a check failed (the
    // user was told why).
    bool StartInstall(const std::wstring& folder, bool desktopShortcut, bool startMenuShortcut);
    // The folder an installation goes to by default: the previous one while its uninstaller is
    // there, else Valko/QZPelinora in the user's data folder.
    std::wstring DefaultInstallFolder() const;
    // What the folder box asks for: the default folder itself, or QZPelinora inside the folder
    // typed ("~/" standing for the home folder, a relative path taken from the home folder);
    // empty when nothing but blanks was typed.
    std::wstring ChosenInstallFolder() const;
    bool IsDefaultFolder(const std::wstring& text) const;

    int CurrentPage() const;
    // The theme worker has ended (its data may be read).
    bool ThemeArrived() const { return m_ThemeDone.load(); }
    // The exit code of the run: 0, or 128 + the signal that ended it; after the display was
    // lost, the outcome's code of an installation that ended by itself.
    int ExitCode() const;
    const std::wstring& InstallFolder() const { return m_InstallFolder; }

    // The session's reports arrive here; any thread.
    static constexpr std::uint32_t kReportMessage = 0x0400 + 1000;
    // The timers the window runs.
    static constexpr std::uintptr_t kSlideTimer = 5669;
    static constexpr std::uintptr_t kTopShowTimer = 10;
    static constexpr std::uintptr_t kAutoCloseTimer = 11;
    // The network probe's result (wParam), from its worker.
    static constexpr std::uint32_t kNetworkCheckedMessage = 0x0400 + 1002;
    // A request to end the process (SIGTERM, SIGINT, SIGHUP), posted by whoever hears it:
    // wParam the signal, lParam kDisplayLost when the display went away. The window closes as a
    // user would close it, an installation under way first stopped within bounds.
    static constexpr std::uint32_t kTerminateMessage = 0x0400 + 1001;
    static constexpr std::intptr_t kDisplayLost = 1;
    // While a package runs after such a request: first asked to stop, then ended.
    static constexpr std::uintptr_t kStopChildrenTimer = 12;

protected:
    std::intptr_t HandleMessage(std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) override;

private:
    // What the window does with its controls' notifications: a layer of the window's table.
    void AddNotifications();
    void ShowTip(bool visible);
    void OnCustomInstall();
    void OnTabSelect();
    void OnNetworkChecked(std::uint32_t result);
    // Starts the installation StartInstall prepared (`ok`), or lets the user try again.
    void OnInstall(bool ok);
    void OnReports();
    void OnReport(const InstallSession::Report& report);
    void OnTimer(uikit::Control* sender, std::uintptr_t id);
    void OnInstallSucceeded();
    void OpenProduct();
    void ShowProgress(int percent);
    void SetBackground(const std::wstring& image);
    void ChooseFolder();
    // What the user typed in the folder box (not its placeholder).
    std::wstring FolderText() const;
    // The theme's slides, once its worker has ended and its pictures are all there.
    bool ThemeSlidesReady() const;
    void PrepareFirstSlide();
    void PrepareSlide(std::size_t index);
    void ShowSlide(const ui::ThemeSlides::Slide& slide);
    void StopSlides();
    int Dialog(const wchar_t* skinFile, const wchar_t* text, const wchar_t* caption);
    void SelectPage(int page);
    void OnTerminationRequest(int signal, bool displayLost);

    uikit::Control* m_WinCtn = nullptr;
    uikit::TabLayout* m_TitleTab = nullptr;
    uikit::TabLayout* m_MainTab = nullptr;
    uikit::Control* m_DefaultInstallBtn = nullptr;
    uikit::Control* m_CustomInstallBtn = nullptr;
    uikit::Control* m_CustomBtn = nullptr;
    uikit::Control* m_TreatyBtn = nullptr;
    uikit::Control* m_BackBtn = nullptr;
    uikit::Control* m_TreatyCb = nullptr;
    uikit::Control* m_ChDirBtn = nullptr;
    uikit::Edit* m_InstallDirEdit = nullptr;
    uikit::Control* m_OpenProduceBtn = nullptr;
    uikit::Control* m_TitleGrpCtn = nullptr;
    uikit::Control* m_ProgressLb = nullptr;
    uikit::Control* m_CreateDSCb = nullptr;
    uikit::Control* m_CreateQSCb = nullptr;
    uikit::Control* m_ProgressAnLb = nullptr;
    uikit::Control* m_FinishedLbl = nullptr;
    uikit::Progress* m_InstallPrg = nullptr;
    uikit::Control* m_TipLbl = nullptr;
    uikit::Control* m_SoftNameLbl = nullptr;

    const InstallerConfig m_Config;
    int m_SlideIndex = 0;
    std::unique_ptr<ui::ThemeSlides> m_Slides; // while slides show
    int m_SlideImage = 0;                      // the name the slide shown has (0 or 1)
    int m_SlideDensity = 1;
    std::wstring m_ProductExecutable;
    std::wstring m_InstallFolder;
    InstallRecord m_Record;
    std::wstring m_StartAddress;
    int m_StartupStyle = 0;
    std::uint32_t m_TopShowDelay = 3000;
    std::uint32_t m_FinishCloseDelay = 0xFFFFFFFF;
    Stopwatch m_Stopwatch;
    int m_ReturnPage = 0;
    bool m_PreviousInstallationExists = false;
    bool m_SlidesRunning = false;
    StopPolicy m_Stop;          // a termination request being carried out
    bool m_DisplayLost = false; // ...because the display went away
    std::optional<InstallSession::Outcome> m_EndingOutcome; // how the installation ended then

    // Shared with the session's workers, which may still report while the window goes.
    std::shared_ptr<ReportMailbox> m_Mailbox = std::make_shared<ReportMailbox>();
    std::unique_ptr<InstallSession> m_Session;
    // The theme, filled by its worker and read only once m_ThemeDone says the worker has ended.
    InstallerThemeInfo m_Theme;
    std::atomic<bool> m_ThemeDone{false}; // before the worker that sets it: it outlives it
    std::atomic<bool> m_ThemeStop{false}; // the window goes: the theme is no longer wanted
    std::unique_ptr<Utils::Thread> m_ThemeWorker;
    std::unique_ptr<Utils::Thread> m_ProbeWorker;
};
