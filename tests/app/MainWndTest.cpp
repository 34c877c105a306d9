// The main window in a real (offscreen) window with the real skin, installing from our loopback
// server with the fake package: terms, pages, progress, dialogs and their answers, records,
// the desktop's opener (one that notes what it was asked to open: a script on PATH on Linux, the
// fake package in the web addresses' classes on Windows).
#include "app/MainWnd.h"

#include "app/InstallerConfig.h"
#include "download/InstallerTheme.h"
#include "job/InstallSession.h"
#ifndef _WIN32
#include "platform/FakeNetworkManager.h"
#include "platform/FakePortal.h"
#endif
#include "platform/FileSystem.h"
#ifdef _WIN32
#include "platform/ScopedWebOpener.h"
#endif
#include "support/RenderCheck.h"
#include "support/Reports.h"
#include "support/TestServer.h"
#include "support/TestSupport.h"
#include "uikit/controls/Edit.h"
#include "uikit/controls/Option.h"
#include "uikit/controls/Progress.h"
#include "uikit/core/UiContext.h"
#include "uikit/resources/ResourceLocation.h"
#include "uikit/window/WindowFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

namespace {

constexpr const char* kRedirect = "/redirect/ver1/Pelinora/download_silent/1.0/installer/123456";

// The product the package names: a program, which on Windows means an .exe.
#ifdef _WIN32
constexpr const wchar_t* kProductName = L"product.exe";
#else
constexpr const wchar_t* kProductName = L"product";
#endif

// A path as the fake package's `out` writes it: its backslashes are escapes there.
std::string Escaped(const std::wstring& path)
{
    std::string escaped;
    for (const char c : test::Utf8(path))
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return escaped;
}

// A dialog seen by the answering window, and what it was answered with.
struct Seen {
    std::wstring caption;
    std::wstring text;
    std::wstring answer;
};

class MainWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::UseOffscreenWindows();
        // The home folder, the programs folder for every user and (on Linux) the desktop; the
        // user's folders and records are the fixture's members.
        m_Env.push_back(
            std::make_unique<test::ScopedEnv>(L"TOVANEL_PROGRAMS_FOLDER", MadeFolder(L"programs")));
#ifdef _WIN32
        m_Env.push_back(std::make_unique<test::ScopedEnv>(L"USERPROFILE", MadeFolder(L"home")));
        // The desktop's opener: it notes each address.
        m_Opener.emplace(m_Dir / L"opened");
#else
        m_Env.push_back(std::make_unique<test::ScopedEnv>(L"HOME", MadeFolder(L"home")));
        m_Env.push_back(std::make_unique<test::ScopedEnv>(L"TMPDIR", MadeFolder(L"tmp")));
        m_Env.push_back(
            std::make_unique<test::ScopedEnv>(L"XDG_DESKTOP_DIR", MadeFolder(L"Desktop")));
        // Never the desktop's own portal: the opener below takes every address.
        m_Env.push_back(
            std::make_unique<test::ScopedEnv>(L"DBUS_SESSION_BUS_ADDRESS", std::nullopt));
        // The desktop's opener: a script that notes each address.
        test::MakeFolder(m_Dir / L"bin");
        WriteScript(m_Dir / L"bin/xdg-open",
                    "printf '%s\\n' \"$1\" >> '" + test::Utf8(m_Dir / L"opened") + "'\n");
        const char* path = std::getenv("PATH");
        m_Env.push_back(std::make_unique<test::ScopedEnv>(
            L"PATH", (m_Dir / L"bin") + L":" + test::Wide(path != nullptr ? path : "/usr/bin")));
#endif
        // The product: the fake package, leaving a mark when it runs.
        test::InstallFakeProgram(m_Dir / kProductName,
                                 "note " + test::Utf8(m_Dir / L"product-ran") + "\n");

        m_Server.PutFile(
            "/files/package.exe",
            test::ReadFile(std::wstring(TOVANEL_FAKE_PACKAGE,
                                        TOVANEL_FAKE_PACKAGE + sizeof(TOVANEL_FAKE_PACKAGE) - 1)));
        m_Server.Redirect(kRedirect, "/files/package.exe");
        m_Config.DownloadUrl = m_Server.WideUrl(kRedirect);
        m_Config.RedirectBase = m_Server.WideUrl("");
        m_Config.ThemeServiceBase = m_Server.WideUrl("");
        m_Config.IsCheckNet = false;
        uikit::ResourceLocation::SetArchivePreload(true);
    }

    void TearDown() override
    {
        if (m_Window && platform::IsWindow(m_Window->GetHWND()))
            platform::DestroyWindow(m_Window->GetHWND());
        test::RunUntilIdle();
        m_Window.reset();
    }

    // A folder of the test's own, for the owner alone (as the runtime folder must be).
    std::wstring MadeFolder(const wchar_t* name) const
    {
        const std::wstring folder = m_Dir / name;
        test::MakeFolder(folder);
        std::filesystem::permissions(test::Utf8(folder), std::filesystem::perms::owner_all);
        return folder;
    }

    static void WriteScript(const std::wstring& path, const std::string& body)
    {
        test::WriteFile(path, "#!/bin/sh\n" + body);
        std::filesystem::permissions(test::Utf8(path), std::filesystem::perms::owner_all |
                                                           std::filesystem::perms::group_read |
                                                           std::filesystem::perms::others_read);
    }

    // Per user or for the machine, as the rule for who runs the installer says (run as root,
    // the tests get the folder for every user, below their own "programs").
    static std::wstring DefaultFolder()
    {
        return InstallSession::DefaultFolder();
    }

    // What the package does once it lands in `folder`.
    void PackageScript(const std::wstring& folder, const std::string& script)
    {
        test::MakeFolder(folder);
        test::WriteFile(folder + platform::kPathSeparator + L"__Package_Pelinora.exe.script",
                        script);
    }

    void Open()
    {
        m_Window = std::make_unique<MainWnd>(m_Config);
        ASSERT_NE(m_Window->Create(0, L"Tovanel", 0, 0, 100, 100), 0u);
        const uikit::Size size = m_Window->GetPaintManager().GetInitSize();
        platform::ResizeWindow(m_Window->GetHWND(), size.cx, size.cy);
        m_Window->ShowWindow(true, true);
        test::RunUntilIdle();
        // Every dialog the window shows is answered from this window's timer, which the
        // dialogs' modal loops keep running.
        m_Answerer = std::make_unique<test::TestWindow>(
            L"<Window size=\"10,10\"><Control name=\"tick\"/></Window>");
        ASSERT_NE(m_Answerer->Open(), 0u);
        m_Answerer->onNote = [this](const test::Note& note) {
            if (note.type == L"timer")
                AnswerDialog();
        };
        m_Answerer->GetPaintManager().SetTimer(m_Answerer->Find(L"tick"), 1, 10);
    }

    void AnswerDialog()
    {
        if (!m_Window)
            return;
        for (uikit::PaintManager* manager : uikit::UiContext::Current().managers) {
            const platform::WindowHandle window = manager->GetPaintWindow();
            // A dialog: owned by the main window, painted, with buttons (not a tooltip).
            if (window == 0 || platform::GetOwner(window) != m_Window->GetHWND() ||
                manager->GetOffscreen() == nullptr || window == m_Answered ||
                manager->FindControl(L"okBtn") == nullptr)
                continue;
            m_Answered = window;
            Seen seen;
            if (uikit::Control* caption = manager->FindControl(L"captionLbl"))
                seen.caption = caption->GetText();
            if (uikit::Control* text = manager->FindControl(L"textLbl"))
                seen.text = text->GetText();
            seen.answer = m_Answers.empty() ? L"okBtn" : m_Answers.front();
            if (!m_Answers.empty())
                m_Answers.pop_front();
            m_Seen.push_back(seen);
            uikit::Control* button = manager->FindControl(seen.answer);
            EXPECT_NE(button, nullptr) << test::Utf8(seen.answer);
            if (button != nullptr)
                ClickAt(window, *button);
            return;
        }
    }

    static void ClickAt(platform::WindowHandle window, const uikit::Control& control)
    {
        const platform::Point at = test::CenterOf(control);
        platform::SimulateMouseMove(window, at.x, at.y);
        platform::SimulateMouseButton(window, at.x, at.y, false, true);
        platform::SimulateMouseButton(window, at.x, at.y, false, false);
    }

    uikit::Control* Find(const wchar_t* name)
    {
        uikit::Control* control = m_Window->GetPaintManager().FindControl(name);
        EXPECT_NE(control, nullptr) << test::Utf8(name);
        return control;
    }

    void Click(const wchar_t* name)
    {
        ClickAt(m_Window->GetHWND(), *Find(name));
        test::RunUntilIdle();
    }

    bool Selected(const wchar_t* name)
    {
        return uikit::As<uikit::Option>(Find(name))->IsSelected();
    }

    // Runs the window until `done` holds, for 30 seconds at most.
    bool RunUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            test::RunUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::vector<std::string> Opened() const
    {
        std::vector<std::string> lines;
        if (!test::Exists(m_Dir / L"opened"))
            return lines;
        const std::string text = test::ReadFile(m_Dir / L"opened");
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }

    void TypeFolder(const std::wstring& text)
    {
        Find(L"installDirEdit")->SetFocus();
        test::PressControlKey(m_Window->GetHWND(), 'A');
        platform::SimulateText(m_Window->GetHWND(), text);
        test::RunUntilIdle();
    }

    test::TempDir m_Dir;
    // Where the installer keeps its settings, log, part files and records: the test's own.
    // On Windows the state and the cache share one variable, restored in the reverse order.
    test::ScopedUserFolder m_Data{test::UserFolder::Data, MadeFolder(L"data")};
    test::ScopedUserFolder m_State{test::UserFolder::State, MadeFolder(L"state")};
    test::ScopedUserFolder m_Cache{test::UserFolder::Cache, MadeFolder(L"cache")};
    test::ScopedUserFolder m_Runtime{test::UserFolder::Runtime, MadeFolder(L"runtime")};
    test::ScopedUserRegistry m_Registry{MadeFolder(L"config")};
    std::vector<std::unique_ptr<test::ScopedEnv>> m_Env;
#ifdef _WIN32
    std::optional<test::ScopedWebOpener> m_Opener;
#endif
    test::TestServer m_Server;
    // The window's own settings, pointed at our server in SetUp.
    InstallerConfig m_Config;
    uikit::UiContext m_Context;
    std::unique_ptr<MainWnd> m_Window;
    std::unique_ptr<test::TestWindow> m_Answerer;
    std::deque<std::wstring> m_Answers;
    std::vector<Seen> m_Seen;
    platform::WindowHandle m_Answered = 0;
};

TEST_F(MainWndTest, TheTermsGateTheOneClickInstallAndTheLinkOnlyOpensThem)
{
    Open();
    EXPECT_EQ(m_Window->CurrentPage(), 0);
    EXPECT_FALSE(Find(L"customeBtn")->IsEnabled());
    EXPECT_EQ(Find(L"installDirEdit")->GetText(), DefaultFolder());
    EXPECT_EQ(Find(L"bTitleLbl1")->GetText(), L"Tovanel");
    EXPECT_GT(Find(L"bTitleLbl1")->GetFixedWidth(), 0);

    Click(L"defaultInstallBtn");
    EXPECT_TRUE(Find(L"tipLbl")->IsVisible()); // the terms first
    EXPECT_EQ(m_Window->CurrentPage(), 0);

    Click(L"treatyBtn"); // opens the terms, toggles nothing
    EXPECT_FALSE(Selected(L"treatyBtn"));
    ASSERT_TRUE(RunUntil([&] { return !Opened().empty(); }));
    EXPECT_EQ(Opened().front(),
              test::Utf8(m_Server.WideUrl("/redirect/ver1/Pelinora/terms/1.0/installer/123456")));

    Click(L"treatyCb");
    EXPECT_TRUE(Selected(L"treatyBtn")); // the link mirrors the check box
    EXPECT_TRUE(Find(L"customeBtn")->IsEnabled());
    Click(L"customeBtn");
    EXPECT_EQ(m_Window->CurrentPage(), 1);
    EXPECT_TRUE(Find(L"backBtn")->IsVisible());
    Click(L"backBtn");
    EXPECT_EQ(m_Window->CurrentPage(), 0);
}

TEST_F(MainWndTest, OneClickInstallsShowsProgressFinishesAndOpensTheProduct)
{
    PackageScript(DefaultFolder(),
                  "out Progress=0.5\\n\nsleep 100\nout ExePath=" + Escaped(m_Dir / kProductName) +
                      "\\nStartUrl=https://example.invalid/start\\nStartupStyle=UserStartup\\n"
                      "TopShowDetention=0\\nState=Success\\n\n");
    Open();
    Click(L"treatyCb");
    test::DebugCapture log; // the pages as the window shows them
    std::vector<int> values;
    Click(L"defaultInstallBtn");
    ASSERT_TRUE(RunUntil([&] {
        auto* bar = uikit::As<uikit::Progress>(Find(L"installPrg"));
        if (values.empty() || values.back() != bar->GetValue())
            values.push_back(bar->GetValue());
        return m_Window->CurrentPage() == 3;
    }));
    const std::string pages = log.Joined();
    ASSERT_NE(pages.find("page 2"), std::string::npos);
    EXPECT_LT(pages.find("page 2"), pages.find("page 3"));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())); // the bar only rises
    EXPECT_EQ(values.back(), 100);
    EXPECT_TRUE(Find(L"softNameLbl")->IsVisible());
    EXPECT_EQ(LoadInstallRecord().previousInstallFolder, DefaultFolder());
    EXPECT_TRUE(m_Seen.empty());

    // "立即体验": the start address and the product (started by the user's click).
    Click(L"openProduceBtn");
    ASSERT_TRUE(RunUntil([&] { return test::Exists(m_Dir / L"product-ran"); }));
    ASSERT_TRUE(RunUntil([&] { return !Opened().empty(); }));
    EXPECT_EQ(Opened().back(), "https://example.invalid/start");
    EXPECT_FALSE(platform::IsWindow(m_Window->GetHWND()));
}

TEST_F(MainWndTest, ACustomFolderAndTheQuestionOfAPreviousOne)
{
    // A previous installation elsewhere whose uninstaller is gone: the box proposes the
    // default folder; a folder typed gets QZPelinora inside it, after the question.
    const std::wstring previous = m_Dir / L"old/QZPelinora";
    test::MakeFolder(previous);
    SaveInstallRecord(previous, L"");
    const std::wstring chosen = m_Dir / L"home/Apps/QZPelinora";
#ifdef _WIN32
    const std::wstring typed = m_Dir / L"home/Apps"; // "~" is no Windows user's home
#else
    const std::wstring typed = L"~/Apps";
#endif
    PackageScript(chosen, "out State=Success\\n\n");
    Open();
    EXPECT_EQ(Find(L"installDirEdit")->GetText(), DefaultFolder());
    Click(L"treatyCb");
    Click(L"customeBtn");
    TypeFolder(typed);
    EXPECT_EQ(m_Window->ChosenInstallFolder(), chosen);

    m_Answers = {L"closebtn"}; // the question closed by its own button: nothing starts
    Click(L"customeInstallBtn");
    ASSERT_TRUE(RunUntil([&] { return m_Seen.size() == 1; }));
    test::RunUntilIdle();
    EXPECT_EQ(m_Window->CurrentPage(), 1);
    EXPECT_TRUE(Find(L"customeInstallBtn")->IsEnabled());

    m_Answered = 0;
    m_Answers = {L"cancelBtn"}; // "继续使用新目录"
    Click(L"customeInstallBtn");
    ASSERT_TRUE(RunUntil([&] { return m_Window->CurrentPage() == 3; }));
    EXPECT_EQ(m_Window->InstallFolder(), chosen);
    EXPECT_EQ(LoadInstallRecord().previousInstallFolder, chosen);
}

TEST_F(MainWndTest, FailuresReturnToTheirPageWithTheirDialog)
{
    // A download that fails returns to the page it started from, with the network dialog;
    // started again from the other page, it returns there.
    m_Server.Fault("/files/package.exe", "status", "404");
    m_Config.DownloadType = 2;
    Open();
    Click(L"treatyCb");
    Click(L"customeBtn");
    Click(L"customeInstallBtn");
    ASSERT_TRUE(RunUntil([&] { return m_Seen.size() == 1 && m_Window->CurrentPage() != 2; }));
    EXPECT_EQ(m_Window->CurrentPage(), 1);
    EXPECT_EQ(m_Seen.front().text, L"网络连接失败，请检查网络设置后重新安装。");
    m_Answered = 0;
    Click(L"backBtn");
    Click(L"defaultInstallBtn");
    ASSERT_TRUE(RunUntil([&] { return m_Seen.size() == 2 && m_Window->CurrentPage() != 2; }));
    EXPECT_EQ(m_Window->CurrentPage(), 0);
}

TEST_F(MainWndTest, APackagesMessageShowsWhileTheInstallationGoesOn)
{
    // The package's text is UTF-8, as it says first (or it would be read in the system's code
    // page).
    PackageScript(DefaultFolder(), "out Encode=UTF8\\n\nout Message=请关闭正在运行的旧版本\\n\n"
                                   "sleep 300\nout State=Success\\n\n");
    Open();
    Click(L"treatyCb");
    Click(L"defaultInstallBtn");
    ASSERT_TRUE(RunUntil([&] { return m_Window->CurrentPage() == 3; }));
    ASSERT_EQ(m_Seen.size(), 1u);
    EXPECT_EQ(m_Seen.front().caption, L"消息");
    EXPECT_EQ(m_Seen.front().text, L"请关闭正在运行的旧版本");
}

TEST_F(MainWndTest, TheSlidesShowOnlyWhenEveryPictureOfTheThemeCameAndOnlyPicturesThatDecode)
{
    m_Server.PutFile("/media/a.png", test::MakePng(8, 6, [](int, int) { return 0xFFFF0000u; }));
    m_Server.PutFile("/media/b.png", test::MakePng(8, 6, [](int, int) { return 0xFF0000FFu; }));
    // A web page answered in place of a picture, and a picture that image libraries have been
    // seen to loop forever on.
    m_Server.PutFile("/media/page.png", "<html><body>not found</body></html>");
    m_Server.PutFile("/media/hdr.png",
                     test::ReadFile(test::Wide(TOVANEL_IMAGE_CORPUS_DIR "/0.png")));
    const auto reply = [&](const std::string& media) {
        return "{\"code\":10000,\"mediainfo\":{\"media_type\":\"image\",\"media_count\":" +
               std::to_string(std::count(media.begin(), media.end(), ',') + 1) +
               ",\"frame_interval\":1,\"media\":[" + media + "]}}";
    };
    const std::string a = "\"" + m_Server.Url("/media/a.png") + "\"";
    const std::string b = "\"" + m_Server.Url("/media/b.png") + "\"";
    const std::string page = "\"" + m_Server.Url("/media/page.png") + "\"";
    const std::string hdr = "\"" + m_Server.Url("/media/hdr.png") + "\"";
    const std::string missing = "\"" + m_Server.Url("/media/missing.png") + "\"";
    struct Case {
        const char* name;
        std::string media;
        bool slides;
    };
    const Case cases[] = {
        {"every picture came", a + "," + b, true},
        {"one picture missing", a + "," + missing + "," + b, false},
        {"nothing but a web page", page, false},
        {"a web page among pictures", page + "," + a, true},
        {"a hostile picture among pictures", hdr + "," + b, true},
    };
    const std::wstring builtIn = L"res\\mainWnd\\bg3.png";
    for (const auto& c : cases) {
        m_Server.ThemeReplies({reply(c.media)});
        m_Server.Fault("/files/package.exe", "rate", "20000");
        Open();
        ASSERT_TRUE(RunUntil([&] { return m_Window->ThemeArrived(); })) << c.name;
        Click(L"treatyCb");
        Click(L"defaultInstallBtn");
        ASSERT_TRUE(RunUntil([&] { return m_Window->CurrentPage() == 2; })) << c.name;
        EXPECT_EQ(Find(L"winCtn")->GetBkImage(), builtIn) << c.name;
        // Within the slide timer's first ticks: a slide, or still the built-in picture.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
        RunUntil([&] {
            return std::chrono::steady_clock::now() > until ||
                   Find(L"winCtn")->GetBkImage() != builtIn;
        });
        const std::wstring shown = Find(L"winCtn")->GetBkImage();
        EXPECT_EQ(shown != builtIn, c.slides) << c.name;
        if (shown != builtIn) {
            // The slide is drawn at the window's size, whatever the picture's own.
            const auto image = m_Window->GetPaintManager().GetImage(shown);
            ASSERT_NE(image, nullptr) << c.name;
            EXPECT_EQ(image->width, Find(L"winCtn")->GetPos().Width()) << c.name;
            EXPECT_EQ(image->height, Find(L"winCtn")->GetPos().Height()) << c.name;
        }
        platform::DestroyWindow(m_Window->GetHWND());
        m_Window.reset();
        m_Answered = 0;
    }
}

TEST_F(MainWndTest, AFailedInstallationShowsThePackagesTextAndGoesBackToTheStart)
{
    PackageScript(DefaultFolder(), "out Encode=UTF8\\n\nout Error=磁盘写入失败\\n\n");
    Open();
    Click(L"treatyCb");
    Click(L"defaultInstallBtn");
    ASSERT_TRUE(RunUntil([&] { return !m_Seen.empty() && m_Window->CurrentPage() == 0; }));
    EXPECT_EQ(m_Seen.front().caption, L"温馨提示");
    EXPECT_EQ(m_Seen.front().text, L"磁盘写入失败");
}

TEST_F(MainWndTest, ClosingAsksOnTheFirstPagesAndNeverWhileInstalling)
{
    PackageScript(DefaultFolder(), "sleep 1500\nout State=Success\\n\n");
    Open();
    m_Answers = {L"cancelBtn"}; // "继续安装": the window stays
    Click(L"closebtn");
    ASSERT_TRUE(RunUntil([&] { return m_Seen.size() == 1; }));
    test::RunUntilIdle();
    EXPECT_TRUE(platform::IsWindow(m_Window->GetHWND()));
    EXPECT_EQ(m_Seen.front().text, L"安装尚未完成，确定要退出吗？");

    // Escape does nothing; a close request (Alt+F4) does nothing while installing.
    test::PressKey(m_Window->GetHWND(), platform::kVkEscape);
    EXPECT_TRUE(platform::IsWindow(m_Window->GetHWND()));
    Click(L"treatyCb");
    Click(L"defaultInstallBtn");
    ASSERT_TRUE(RunUntil([&] { return m_Window->CurrentPage() == 2; }));
    platform::PostMessage(m_Window->GetHWND(), platform::kMsgClose, 0, 0);
    test::PressKey(m_Window->GetHWND(), platform::kVkF4, false, true);
    test::RunUntilIdle();
    EXPECT_TRUE(platform::IsWindow(m_Window->GetHWND()));
    ASSERT_TRUE(RunUntil([&] { return m_Window->CurrentPage() == 3; }));
    Click(L"closebtn"); // finished: no question
    EXPECT_FALSE(platform::IsWindow(m_Window->GetHWND()));
    EXPECT_EQ(m_Seen.size(), 1u);
}

// The network check and the folder chooser through the Linux desktop's services (NetworkManager
// and the portal on the session bus, zenity).
#ifndef _WIN32
TEST_F(MainWndTest, WithTheNetworkCheckAPoorNetworkStopsTheStartWithItsWarning)
{
    // NetworkManager, on a private system bus, says there is no network at all.
    test::FakeNetworkManager networkManager;
    ASSERT_TRUE(networkManager.IsRunning());
    networkManager.SetState(1);
    m_Config.IsCheckNet = true;
    Open();
    Click(L"treatyCb");
    Click(L"defaultInstallBtn");
    ASSERT_TRUE(RunUntil([&] { return !m_Seen.empty(); }));
    test::RunUntilIdle();
    EXPECT_EQ(m_Seen.front().text, L"当前网络环境较差，请在网络通畅时进行安装");
    EXPECT_EQ(m_Window->CurrentPage(), 0); // nothing started

    // Connected: the check passes and the installation starts.
    networkManager.SetState(4);
    PackageScript(DefaultFolder(), "out State=Success\\n\n");
    Click(L"defaultInstallBtn");
    ASSERT_TRUE(RunUntil([&] { return m_Window->CurrentPage() == 3; }));
    EXPECT_EQ(m_Seen.size(), 1u);
}

#endif

TEST_F(MainWndTest, TheWindowShowsWhileTheThemeServiceIsSilentAndClosesWithoutWaitingForIt)
{
    m_Server.Fault("/api/v4/InstallerTheme", "stall", "60");
    Open();
    EXPECT_NE(m_Window->GetPaintManager().GetOffscreen(), nullptr); // painted
    EXPECT_FALSE(m_Window->ThemeArrived());
    // Closed, it abandons the request instead of waiting out the service's minute (while the
    // process would go on holding the single-instance lock).
    const auto closing = std::chrono::steady_clock::now();
    platform::DestroyWindow(m_Window->GetHWND());
    m_Window.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(20));
}

TEST_F(MainWndTest, AWindowClosedInTheMiddleOfADownloadLeavesNothingRunning)
{
    // Reports still on their way when the window goes are dropped with it (the sanitizer
    // builds see that nothing leaks and nothing freed is touched).
    m_Server.Fault("/files/package.exe", "rate", "20000");
    Open();
    Click(L"treatyCb");
    Click(L"defaultInstallBtn");
    ASSERT_TRUE(RunUntil([&] {
        auto* bar = uikit::As<uikit::Progress>(Find(L"installPrg"));
        return bar->GetValue() > 0;
    }));
    platform::DestroyWindow(m_Window->GetHWND());
    m_Window.reset();
    test::RunUntilIdle();
}

TEST_F(MainWndTest, AltF4ClosesAtOnceOutsideTheProgressPage)
{
    Open();
    test::PressKey(m_Window->GetHWND(), platform::kVkF4, false, true);
    test::RunUntilIdle();
    EXPECT_FALSE(platform::IsWindow(m_Window->GetHWND()));
    EXPECT_TRUE(m_Seen.empty()); // without the exit question
}

#ifndef _WIN32
TEST_F(MainWndTest, BrowseFillsTheBoxWithTheChosenFolderWhicheverChooserAnswersAndWhenever)
{
    struct Case {
        const char* name;
        bool portal;
        int delayMs;
    };
    const Case cases[] = {
        {"zenity at once", false, 0},
        {"zenity after 2 s", false, 2000},
        {"the portal at once", true, 0},
        {"the portal after 2 s", true, 2000},
    };
    const std::wstring chosen = m_Dir / L"chosen by \"the user\"";
    test::MakeFolder(chosen);
    WriteScript(m_Dir / L"bin/zenity", "/usr/bin/sleep \"$(/usr/bin/cat '" +
                                           test::Utf8(m_Dir / L"delay") + "')\"\n" +
                                           "printf '%s\\n' '" + test::Utf8(chosen) + "'\n");
    Open();
    Click(L"treatyCb");
    Click(L"customeBtn");
    for (const auto& c : cases) {
        TypeFolder(L"/somewhere/else");
        test::WriteFile(m_Dir / L"delay", std::to_string(c.delayMs / 1000.0));
        std::optional<test::FakePortal> portal;
        if (c.portal) {
            portal.emplace();
            ASSERT_TRUE(portal->IsRunning());
            portal->Answer(0, "file://" + test::Utf8(chosen), std::chrono::milliseconds(c.delayMs));
        }
        Click(L"chDirBtn");
        ASSERT_TRUE(RunUntil([&] {
            return Find(L"installDirEdit")->GetText() != L"/somewhere/else";
        })) << c.name;
        EXPECT_EQ(Find(L"installDirEdit")->GetText(), chosen) << c.name;
        EXPECT_TRUE(m_Seen.empty()) << c.name << ": no dialog";
        EXPECT_TRUE(platform::IsWindowEnabled(m_Window->GetHWND())) << c.name;
    }

    // The chosen folder is the one installed into.
    PackageScript(chosen + L"/QZPelinora", "out State=Success\\n\n");
    Click(L"customeInstallBtn");
    ASSERT_TRUE(RunUntil([&] { return m_Window->CurrentPage() == 3; }));
    EXPECT_EQ(m_Window->InstallFolder(), chosen + L"/QZPelinora");
}

TEST_F(MainWndTest, ATerminationRequestWhileTheChooserIsOpenEndsTheChooserAndTheInstaller)
{
    const std::wstring up = m_Dir / L"chooser-up";
    WriteScript(m_Dir / L"bin/zenity", "echo $$ > '" + test::Utf8(up) + ".part'\n/usr/bin/mv '" +
                                           test::Utf8(up) + ".part' '" + test::Utf8(up) +
                                           "'\nexec /usr/bin/sleep 600\n");
    Open();
    Click(L"treatyCb");
    Click(L"customeBtn");
    const platform::WindowHandle window = m_Window->GetHWND();
    std::thread terminator([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!test::Exists(up) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        platform::PostMessage(window, MainWnd::kTerminateMessage, 15, 0);
    });
    Click(L"chDirBtn"); // returns once the chooser has gone
    terminator.join();
    test::RunUntilIdle();
    EXPECT_FALSE(platform::IsWindow(window));
    EXPECT_EQ(m_Window->ExitCode(), 143);
    EXPECT_TRUE(m_Seen.empty()) << "no dialog about a chooser that was there";
    const std::string pid = test::ReadFile(up);
    EXPECT_FALSE(test::Exists(L"/proc/" + test::Wide(pid.substr(0, pid.find('\n')))))
        << "the chooser was ended";
}

#endif

TEST_F(MainWndTest, TheFolderBoxRefusesNothingBlanksAndAFolderTooLongAsTheyAre)
{
    struct Case {
        const char* name;
        std::wstring typed;
        const wchar_t* dialog;
    };
    // Each system's user types folders of its own kind; none of them may be made, not even in
    // part, and a folder typed without a root would go below the home folder.
    const std::wstring home = m_Dir / L"home";
    const std::wstring tooLong =
        home + platform::kPathSeparator + std::wstring(299 - home.size(), L'a');
    const Case cases[] = {
        {"nothing (the placeholder shows)", L"", L"无效路径"},
        {"blanks", L"   ", L"无效路径"},
        {"300 characters", tooLong, L"安装路径过长，请选择较短的安装位置"},
#ifdef _WIN32
        {"a character no file name holds", m_Dir / L"home/a|b", L"无效路径"},
        {"a question mark", m_Dir / L"home/what?", L"无效路径"},
        {"quotes", m_Dir / L"home/\"Apps\"", L"无效路径"},
#else
        // 100 characters of three bytes each: more than the file system lets a name hold.
        {"a name longer than the file system allows", home + L"/" + std::wstring(100, L'名'),
         L"无效路径"},
#endif
    };
    Open();
    Click(L"treatyCb");
    Click(L"customeBtn");
    for (const auto& c : cases) {
        TypeFolder(c.typed.empty() ? L"x" : c.typed);
        if (c.typed.empty()) {
            test::PressKey(m_Window->GetHWND(), platform::kVkBack);
            Find(L"treatyBtn")->SetFocus(); // the box shows its placeholder again
            test::RunUntilIdle();
        }
        m_Answered = 0;
        m_Seen.clear();
        Click(L"customeInstallBtn");
        ASSERT_TRUE(RunUntil([&] { return m_Seen.size() == 1; })) << c.name;
        EXPECT_EQ(m_Seen.front().text, c.dialog) << c.name;
        test::RunUntilIdle();
        EXPECT_EQ(m_Window->CurrentPage(), 1) << c.name;
        if (c.typed == tooLong) {
            EXPECT_EQ(uikit::As<uikit::Edit>(Find(L"installDirEdit"))->GetText(), tooLong)
                << "kept whole";
        }
    }
    std::vector<std::string> made; // neither the placeholder's text nor the blanks nor any part
    for (const auto& entry : std::filesystem::directory_iterator(test::Utf8(home))) {
        const std::u8string name = entry.path().filename().u8string();
        made.emplace_back(name.begin(), name.end());
    }
    EXPECT_TRUE(made.empty()) << testing::PrintToString(made);
}

} // namespace
