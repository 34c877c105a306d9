// The platform layer's windows and message loop, with a window procedure that records what
// it gets.
#include "platform/Window.h"
#include "util/MessagePump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// One message as the window procedure received it, with its parameters unchanged.
struct Seen {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

// A window procedure that records every message in arrival order and marks its destruction, then
// leaves default handling to the platform.
class RecordingProc : public platform::WindowProc {
public:
    std::intptr_t WindowProcedure(std::uint32_t message, std::uintptr_t wParam,
                                  std::intptr_t lParam) override
    {
        // The create message carries the new window's handle in wParam, so the handle is stored
        // before any later message needs it.
        if (message == platform::kMsgCreate)
            window = static_cast<platform::WindowHandle>(wParam);
        seen.push_back({message, wParam, lParam});
        // Beginning a paint on each paint message is what leaves the window with nothing left to
        // paint, as the creation test checks.
        if (message == platform::kMsgPaint)
            platform::BeginPaint(window);
        return platform::DefWindowProc(window, message, wParam, lParam);
    }
    void WindowDestroyed(platform::WindowHandle) override { destroyed = true; }

    // The wParam of each recorded message of one kind, in arrival order; empty when none came.
    std::vector<std::uintptr_t> Of(std::uint32_t message) const
    {
        std::vector<std::uintptr_t> found;
        for (const Seen& s : seen) {
            if (s.message == message)
                found.push_back(s.wParam);
        }
        return found;
    }

    platform::WindowHandle window = 0;
    std::vector<Seen> seen;
    bool destroyed = false;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef _WIN32
        // Set before any window is created so that, off Windows, the SDL-based backend can run
        // without a display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
#endif
        platform::WindowSpec spec;
        spec.rect = {0, 0, 200, 100};
        // A 200 by 100 window owned by no other window; each test begins with it shown and its
        // creation messages already handled.
        m_Window = platform::CreateNativeWindow(spec, m_Proc);
        ASSERT_NE(m_Window, 0u);
        platform::ShowWindow(m_Window, true, true);
        // Dispatches the create, size and paint messages now so tests see them in m_Proc.seen.
        Drain();
    }
    void TearDown() override
    {
        platform::DestroyWindow(m_Window);
    }
    // Dispatches only what is already queued and never waits, so it returns as soon as the queue
    // is empty.
    static void Drain()
    {
        platform::Message message;
        while (platform::PeekMessage(message))
            platform::DispatchMessage(message);
    }

    RecordingProc m_Proc;
    platform::WindowHandle m_Window = 0;
};

TEST_F(WindowTest, CreationSendsCreateAndSizeAndAPaintFollows)
{
    ASSERT_GE(m_Proc.seen.size(), 3u);
    EXPECT_EQ(m_Proc.seen[0].message, platform::kMsgCreate);
    EXPECT_EQ(m_Proc.seen[1].message, platform::kMsgSize);
    // The size message packs the client width and height into lParam: here 200 and 100.
    EXPECT_EQ(platform::UnpackPoint(m_Proc.seen[1].lParam), (platform::Point{200, 100}));
    EXPECT_FALSE(m_Proc.Of(platform::kMsgPaint).empty());
    // An empty paint region right after the drain means the earlier paint message was handled and
    // nothing is still invalid.
    EXPECT_TRUE(platform::BeginPaint(m_Window).IsEmpty()); // painted, nothing left
}

TEST_F(WindowTest, KeysAndTextArriveAsKeyAndCharacterMessages)
{
    m_Proc.seen.clear();
    // Tab pressed yields both a key-down for kVkTab and a '\t' character message, which comes
    // first in the kMsgChar list below.
    platform::SimulateKey(m_Window, platform::kVkTab, true);
    platform::SimulateText(m_Window, L"aé中");
    platform::SimulateKey(m_Window, 'F', true, false, true); // Alt+F
    Drain();
    EXPECT_EQ(m_Proc.Of(platform::kMsgKeyDown), std::vector<std::uintptr_t>{platform::kVkTab});
    EXPECT_EQ(m_Proc.Of(platform::kMsgChar),
              (std::vector<std::uintptr_t>{'\t', L'a', L'é', L'中'}));
    EXPECT_EQ(m_Proc.Of(platform::kMsgSysKeyDown), std::vector<std::uintptr_t>{'F'});
    // Alt+F arrives as a system key-down for 'F' and a system character for the lowercase 'f'.
    EXPECT_EQ(m_Proc.Of(platform::kMsgSysChar), std::vector<std::uintptr_t>{'f'});
}

TEST_F(WindowTest, ADisabledWindowGetsNoInput)
{
    platform::EnableWindow(m_Window, false);
    m_Proc.seen.clear();
    // The press while disabled must be dropped, while the release after re-enabling must arrive
    // exactly once.
    platform::SimulateMouseButton(m_Window, 10, 10, false, true);
    platform::SimulateKey(m_Window, platform::kVkSpace, true);
    Drain();
    EXPECT_TRUE(m_Proc.Of(platform::kMsgLButtonDown).empty());
    EXPECT_TRUE(m_Proc.Of(platform::kMsgKeyDown).empty());
    platform::EnableWindow(m_Window, true);
    platform::SimulateMouseButton(m_Window, 10, 10, false, false);
    Drain();
    EXPECT_EQ(m_Proc.Of(platform::kMsgLButtonUp).size(), 1u);
}

TEST_F(WindowTest, ADisabledOwnerPassesTheFocusToItsDialogAndKeysAtAPopUpGoToTheFocus)
{
    RecordingProc dialogProc;
    RecordingProc tipProc;
    platform::WindowSpec spec;
    spec.rect = {20, 20, 120, 70};
    spec.owner = m_Window;
    const platform::WindowHandle dialog = platform::CreateNativeWindow(spec, dialogProc);
    spec.kind = platform::WindowKind::Tooltip;
    const platform::WindowHandle tip = platform::CreateNativeWindow(spec, tipProc);
    ASSERT_NE(dialog, 0u);
    ASSERT_NE(tip, 0u);
    platform::ShowWindow(dialog, true, true);
    m_Proc.seen.clear();
    platform::EnableWindow(m_Window, false);
    // Disabling sends one enable message with wParam 0; re-enabling later adds one with wParam 1.
    EXPECT_EQ(m_Proc.Of(platform::kMsgEnable), std::vector<std::uintptr_t>{0});
    // What would raise the owner (a page shown, a control focused) brings the dialog back.
    platform::SetFocus(m_Window);
    EXPECT_EQ(platform::GetFocus(), dialog);
    platform::ShowWindow(m_Window, true, true);
    EXPECT_EQ(platform::GetFocus(), dialog);
    // A tooltip shown never takes the focus, and keys the desktop sends it reach the dialog.
    platform::ShowWindow(tip, true, true);
    EXPECT_EQ(platform::GetFocus(), dialog);
    dialogProc.seen.clear();
    // The key is simulated at the tooltip but must reach only the focused dialog.
    platform::SimulateKey(tip, platform::kVkEscape, true);
    Drain();
    EXPECT_EQ(dialogProc.Of(platform::kMsgKeyDown),
              std::vector<std::uintptr_t>{platform::kVkEscape});
    EXPECT_TRUE(tipProc.Of(platform::kMsgKeyDown).empty());
    // Once the dialog is gone, the owner takes the focus itself again.
    platform::DestroyWindow(dialog);
    platform::EnableWindow(m_Window, true);
    EXPECT_EQ(m_Proc.Of(platform::kMsgEnable), (std::vector<std::uintptr_t>{0, 1}));
    platform::SetFocus(m_Window);
    // With the dialog destroyed and the owner enabled again, focusing the owner no longer
    // redirects.
    EXPECT_EQ(platform::GetFocus(), m_Window);
    platform::DestroyWindow(tip);
}

TEST_F(WindowTest, ADisabledWindowIsNotToldOfTheMouseResting)
{
    platform::SimulateMouseMove(m_Window, 10, 10);
    platform::TrackMouse(m_Window, 20);
    platform::EnableWindow(m_Window, false);
    m_Proc.seen.clear();
    // Keeps dispatching for 150 ms so a hover, if the tracking raised one, would have been
    // delivered.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    while (std::chrono::steady_clock::now() < until)
        Drain();
    EXPECT_TRUE(m_Proc.Of(platform::kMsgMouseHover).empty());
    platform::EnableWindow(m_Window, true);
}

TEST_F(WindowTest, APostFromAnotherThreadWakesTheWaitingLoop)
{
    std::thread poster([this] { platform::PostMessage(m_Window, platform::kMsgApp + 7, 42, 0); });
    platform::Message message;
    // GetMessage blocks here until the other thread's post wakes it, then the loop stops at that
    // message.
    while (platform::GetMessage(message)) {
        platform::DispatchMessage(message);
        if (message.message == platform::kMsgApp + 7)
            break;
    }
    poster.join();
    EXPECT_EQ(message.wParam, 42u);
    // Posting to a handle that names no window fails rather than queueing.
    EXPECT_FALSE(platform::PostMessage(0x7FFFFFFF, platform::kMsgApp, 0, 0)); // no such window
}

TEST_F(WindowTest, AKilledTimerTicksNoMore)
{
    ASSERT_TRUE(platform::SetTimer(m_Window, 5, 10));
    ASSERT_TRUE(platform::SetTimer(m_Window, 6, 1000));
    platform::Message message;
    // Stops at the first timer message: the 10 ms timer 5 ticks long before the 1000 ms timer 6.
    while (m_Proc.Of(platform::kMsgTimer).empty() && platform::GetMessage(message))
        platform::DispatchMessage(message);
    EXPECT_EQ(m_Proc.Of(platform::kMsgTimer), std::vector<std::uintptr_t>{5});
    EXPECT_TRUE(platform::KillTimer(m_Window, 5));
    // Killing an already killed timer reports false.
    EXPECT_FALSE(platform::KillTimer(m_Window, 5));
    platform::KillTimer(m_Window, 6);
}

TEST_F(WindowTest, PumpMessagesReturnsAfterATenthOfASecondOrWhenTheWindowGoes)
{
    ASSERT_TRUE(platform::SetTimer(m_Window, 1, 10)); // something to dispatch meanwhile
    // Returns true when the pump runs its time with the window still there; the 10 ms timer gives
    // it at least two ticks to dispatch.
    EXPECT_TRUE(Utils::PumpMessages(m_Window));
    EXPECT_GE(m_Proc.Of(platform::kMsgTimer).size(), 2u);
    platform::PostMessage(m_Window, platform::kMsgClose, 0, 0); // closing destroys it
    // The close message destroys the window, so the pump returns false and the procedure has seen
    // the destruction.
    EXPECT_FALSE(Utils::PumpMessages(m_Window));
    EXPECT_TRUE(m_Proc.destroyed);
    // A quit ends the pump and stays for the loop outside.
    platform::PostQuitMessage(3);
    // The pump returns false on a quit but leaves it queued, so the outer GetMessage still sees it
    // with exit code 3.
    EXPECT_FALSE(Utils::PumpMessages(0));
    platform::Message message;
    EXPECT_FALSE(platform::GetMessage(message));
    EXPECT_EQ(message.wParam, 3u);
}

TEST_F(WindowTest, DestroyingAnOwnerDestroysWhatItOwnsFirst)
{
    RecordingProc ownedProc;
    platform::WindowSpec spec;
    spec.rect = {0, 0, 50, 50};
    spec.owner = m_Window;
    const platform::WindowHandle owned = platform::CreateNativeWindow(spec, ownedProc);
    ASSERT_NE(owned, 0u);
    EXPECT_EQ(platform::GetOwner(owned), m_Window);
    platform::DestroyWindow(m_Window);
    // The owned window is destroyed, and no longer a window, by the time destroying its owner
    // returns.
    EXPECT_TRUE(ownedProc.destroyed);
    EXPECT_FALSE(platform::IsWindow(owned));
    EXPECT_TRUE(m_Proc.destroyed);
}

TEST_F(WindowTest, TheClipboardKeepsText)
{
    // Backslash, CJK characters and quotes must survive the round trip unchanged.
    platform::SetClipboardText(L"C:\\安装 \"quoted\"");
    EXPECT_EQ(platform::GetClipboardText(), L"C:\\安装 \"quoted\"");
}

} // namespace
