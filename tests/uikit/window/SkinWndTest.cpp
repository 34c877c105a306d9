/*
 * Drives real skinned windows, built from the sample skin or from inline markup, through simulated
 * mouse, keyboard and timer input. It then checks the notifications, focus, hit-test codes, modal
 * results and placement that follow. Each test builds a TestWindow and opens it, which creates,
 * sizes, shows and paints the window and drains the queue. Most tests then clear the recorded
 * notes, so only the reaction to their own input is compared. Simulated input is queued, so state
 * is read only after RunUntilIdle or an explicit message loop has dispatched it. The onNote and
 * onDestroyed hooks let a test act in the middle of a notification or a destruction.
 */
#include "uikit/window/WindowFixtures.h"

#include "support/TestSupport.h"
#include "uikit/controls/Button.h"
#include "uikit/controls/Option.h"
#include "uikit/layout/TabLayout.h"
#include "uikit/resources/ResourceLocation.h"

#ifdef _WIN32
#include "platform/ScopedWebOpener.h"
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

using namespace uikit;
using test::Note;
using test::TestWindow;

namespace {

// Sets the resource path to the sample skin folder, with its trailing slash, before reading
// Sample.xml, so resources the markup names relatively are looked up there; each test calls it
// again, so the path is set afresh every time.
std::wstring SampleMarkup()
{
    ResourceLocation::SetResourcePath(test::Wide(TOVANEL_SAMPLE_SKIN_DIR "/"));
    return test::Wide(test::ReadFile(test::Wide(TOVANEL_SAMPLE_SKIN_DIR "/Sample.xml")));
}

// The offscreen driver is chosen before any window exists, and the UiContext member is built
// before the test body and destroyed after it, so it outlives every window a test makes.
class SkinWndTest : public ::testing::Test {
protected:
    void SetUp() override { test::UseOffscreenWindows(); }

    UiContext m_Context;
};

// The sample opens with oneClick selected. Notes of other types that the click may produce are
// filtered out, so only these two kinds and their order are compared: exactly click then
// selectchanged, both from custom, with the selection moved across the group.
TEST_F(SkinWndTest, ClickingAnOptionSendsClickThenOneSelectChanged)
{
    TestWindow window(SampleMarkup());
    ASSERT_NE(window.Open(), 0u);
    ASSERT_FALSE(window.buildFailed);
    auto* oneClick = static_cast<Option*>(window.Find(L"oneClick"));
    auto* custom = static_cast<Option*>(window.Find(L"custom"));
    ASSERT_TRUE(oneClick && custom && oneClick->IsSelected());
    // Drops the notes from opening and the first paint, so only those caused by the click remain.
    window.notes.clear();

    test::Click(window.GetHWND(), *custom);

    std::vector<Note> seen;
    for (const Note& note : window.notes) {
        if (note.type == L"click" || note.type == L"selectchanged")
            seen.push_back(note);
    }
    EXPECT_EQ(seen, (std::vector<Note>{{L"click", L"custom"}, {L"selectchanged", L"custom"}}));
    EXPECT_TRUE(custom->IsSelected());
    EXPECT_FALSE(oneClick->IsSelected());
}

// Each click flips agree and sends one click and one selectchanged, so two clicks end unselected
// with two of each.
TEST_F(SkinWndTest, ACheckBoxClickedTwiceIsBackWhereItWasAfterTwoChanges)
{
    TestWindow window(SampleMarkup());
    ASSERT_NE(window.Open(), 0u);
    auto* agree = static_cast<CheckBox*>(window.Find(L"agree"));
    ASSERT_NE(agree, nullptr);
    window.notes.clear();
    test::Click(window.GetHWND(), *agree);
    EXPECT_TRUE(agree->IsSelected());
    test::Click(window.GetHWND(), *agree);
    EXPECT_FALSE(agree->IsSelected());
    EXPECT_EQ(window.NotesOf(L"selectchanged").size(), 2u);
    EXPECT_EQ(window.NotesOf(L"click").size(), 2u);
}

// SelectItem accepts a valid index even when it is already current and refuses 5, which is past
// the last page. Only the change from 0 to 2 is notified, with the new index in wParam and the old
// one in lParam.
TEST_F(SkinWndTest, TabSelectionNotifiesWithNewAndOldIndex)
{
    TestWindow window(SampleMarkup());
    ASSERT_NE(window.Open(), 0u);
    auto* pages = static_cast<TabLayout*>(window.Find(L"pages"));
    ASSERT_NE(pages, nullptr);
    window.notes.clear();

    EXPECT_TRUE(pages->SelectItem(2));
    EXPECT_TRUE(pages->SelectItem(2)); // the current page: nothing happens
    EXPECT_FALSE(pages->SelectItem(5));
    // The tabselect note and the layout of the newly shown page come through the queue, so it is
    // drained before either is checked.
    test::RunUntilIdle();
    EXPECT_EQ(window.NotesOf(L"tabselect"), (std::vector<Note>{{L"tabselect", L"pages", 2, 0}}));
    EXPECT_TRUE(window.Find(L"donePage")->IsVisible());
    EXPECT_FALSE(window.Find(L"welcomePage")->IsVisible());
    EXPECT_GT(window.Find(L"done")->GetPos().Width(), 0); // laid out at the next paint

    // Removing the selected page selects the first.
    EXPECT_TRUE(pages->Remove(window.Find(L"donePage")));
    // donePage was current at index 2; after it goes the selection is 0 and welcomePage is shown
    // again.
    EXPECT_EQ(pages->GetCurSel(), 0);
    EXPECT_TRUE(window.Find(L"welcomePage")->IsVisible());
}

// windowinit comes once per attached root, during the first paint and before the offscreen picture
// exists. Repainting the same root must not repeat it, while attaching a new empty Control as root
// sends it once more.
TEST_F(SkinWndTest, WindowInitArrivesOncePerRootBeforeThePicture)
{
    TestWindow window(SampleMarkup());
    // Starts true so that only a windowinit seen before the picture existed can make it false.
    bool pictureExisted = true;
    window.onNote = [&](const Note& note) {
        if (note.type == L"windowinit")
            pictureExisted = window.GetPaintManager().GetOffscreen() != nullptr;
    };
    ASSERT_NE(window.Open(), 0u);
    EXPECT_EQ(window.NotesOf(L"windowinit").size(), 1u);
    EXPECT_FALSE(pictureExisted);
    window.GetPaintManager().Invalidate();
    test::RunUntilIdle();
    EXPECT_EQ(window.NotesOf(L"windowinit").size(), 1u);

    window.GetPaintManager().AttachRoot(std::make_unique<Control>());
    test::RunUntilIdle();
    EXPECT_EQ(window.NotesOf(L"windowinit").size(), 2u);
}

// Tab order in the sample runs minbtn, closebtn, oneClick and so on, ending at cancelBtn. Two
// Shift+Tab from oneClick return to minbtn, and one more goes from the first stop to the last.
TEST_F(SkinWndTest, TabAndShiftTabMoveTheFocusThroughTheTabStops)
{
    TestWindow window(SampleMarkup());
    ASSERT_NE(window.Open(), 0u);
    PaintManager& manager = window.GetPaintManager();
    // The first paint focuses the first tab stop.
    ASSERT_NE(manager.GetFocus(), nullptr);
    EXPECT_EQ(manager.GetFocus()->GetName(), L"minbtn");
    test::PressKey(window.GetHWND(), platform::kVkTab);
    EXPECT_EQ(manager.GetFocus()->GetName(), L"closebtn");
    test::PressKey(window.GetHWND(), platform::kVkTab);
    EXPECT_EQ(manager.GetFocus()->GetName(), L"oneClick");
    test::PressKey(window.GetHWND(), platform::kVkTab, true);
    test::PressKey(window.GetHWND(), platform::kVkTab, true);
    EXPECT_EQ(manager.GetFocus()->GetName(), L"minbtn");
    test::PressKey(window.GetHWND(), platform::kVkTab, true); // wraps around
    EXPECT_EQ(manager.GetFocus()->GetName(), L"cancelBtn");
    // Five key presses moved the focus, so there are at least five setfocus notes; the focus set
    // by the first paint may add more, hence the lower bound.
    EXPECT_GE(window.NotesOf(L"setfocus").size(), 5u);
}

// Space is handled by the focused button itself and gives exactly one click from okBtn, with no
// mouse involved.
TEST_F(SkinWndTest, SpaceOnAFocusedButtonClicksIt)
{
    TestWindow window(SampleMarkup());
    ASSERT_NE(window.Open(), 0u);
    window.Find(L"okBtn")->SetFocus();
    window.notes.clear();
    test::PressKey(window.GetHWND(), platform::kVkSpace);
    EXPECT_EQ(window.NotesOf(L"click"), (std::vector<Note>{{L"click", L"okBtn"}}));
}

TEST_F(SkinWndTest, HitTestingGivesBordersCornersCaptionAndClient)
{
    TestWindow window(SampleMarkup());
    ASSERT_NE(window.Open(), 0u);
    // The sample window is 480 wide and 320 high; the width is asserted so the fixed border points
    // below stay meaningful.
    const platform::Rect frame = platform::GetWindowRect(window.GetHWND());
    ASSERT_EQ(frame.Width(), 480);
    // The hit-test message takes screen coordinates packed into lParam, so each point is offset
    // from the window's top-left corner.
    auto hit = [&](int x, int y) {
        return window.SendMessage(platform::kMsgNcHitTest, 0,
                                  platform::PackPoint(frame.left + x, frame.top + y));
    };
    const platform::Point title = test::CenterOf(*window.Find(L"title"));
    const platform::Point close = test::CenterOf(*window.Find(L"closebtn"));
    const platform::Point ok = test::CenterOf(*window.Find(L"okBtn"));
    // Points one pixel inside each edge give the border and corner codes; for example, 478 and 318
    // lie within the last two columns and rows of 480 by 320, so they give bottom-right.
    struct Case {
        int x, y;
        std::intptr_t code;
    } cases[] = {
        {1, 1, platform::kHitTopLeft},
        {240, 1, platform::kHitTop},
        {478, 1, platform::kHitTopRight},
        {1, 160, platform::kHitLeft},
        {478, 160, platform::kHitRight},
        {1, 318, platform::kHitBottomLeft},
        {240, 318, platform::kHitBottom},
        {478, 318, platform::kHitBottomRight},
        {title.x, title.y, platform::kHitCaption}, // a label drags the window
        {200, 18, platform::kHitCaption},          // so does the empty control beside it
        {close.x, close.y, platform::kHitClient},  // a button stays clickable
        {ok.x, ok.y, platform::kHitClient},        // below the caption band
    };
    for (const Case& c : cases)
        EXPECT_EQ(hit(c.x, c.y), c.code) << "at " << c.x << "," << c.y;
}

TEST_F(SkinWndTest, EscapeClosesAPlainWindowWithResultOneAndEnterDoesNothing)
{
    TestWindow window(SampleMarkup());
    ASSERT_NE(window.Open(), 0u);
    test::PressKey(window.GetHWND(), platform::kVkReturn);
    EXPECT_TRUE(platform::IsWindow(window.GetHWND()));
    // Only the key-down is queued and nothing is dispatched, so Escape is handled inside the modal
    // loop. That loop returns 1 and the window is destroyed by the time it ends.
    platform::SimulateKey(window.GetHWND(), platform::kVkEscape, true);
    EXPECT_EQ(window.ShowModal(), 1);
    EXPECT_FALSE(platform::IsWindow(window.GetHWND()));
}

TEST_F(SkinWndTest, AWindowClosedWhileDispatchingWhatIsPendingStillEndsTheLoopOutside)
{
    // Escape pressed before the first pending messages are handled: the window goes and its
    // quit, posted in the middle of that dispatch, reaches the loop that waits afterwards.
    TestWindow window(SampleMarkup());
    window.onDestroyed = [] {
        platform::PostQuitMessage(4);
    };
    ASSERT_NE(window.Open(), 0u);
    platform::SimulateKey(window.GetHWND(), platform::kVkEscape, true);
    // The dispatch reports false and the window is destroyed inside it. The quit posted from
    // onDestroyed stays queued, so the next GetMessage returns false with 4 in wParam.
    EXPECT_FALSE(uikit::DispatchPendingMessages());
    EXPECT_FALSE(platform::IsWindow(window.GetHWND()));
    platform::Message message;
    EXPECT_FALSE(platform::GetMessage(message));
    EXPECT_EQ(message.wParam, 4u);
}

TEST_F(SkinWndTest, TheCloseButtonClosesWithResultOne)
{
    TestWindow window(SampleMarkup());
    ASSERT_NE(window.Open(), 0u);
    // Move, press and release are all queued before ShowModal, so the modal loop delivers the
    // click on closebtn and ends with 1.
    const platform::Point at = test::CenterOf(*window.Find(L"closebtn"));
    platform::SimulateMouseMove(window.GetHWND(), at.x, at.y);
    platform::SimulateMouseButton(window.GetHWND(), at.x, at.y, false, true);
    platform::SimulateMouseButton(window.GetHWND(), at.x, at.y, false, false);
    EXPECT_EQ(window.ShowModal(), 1);
}

// Outer's timer fires inside outer's modal loop and opens inner owned by outer, then runs inner's
// modal loop nested inside that handler. Inner's timer records whether the owner was enabled and
// closes inner with 7; control returns to the outer handler, which closes outer with 3.
TEST_F(SkinWndTest, ModalLoopsNestAndReturnTheirResults)
{
    TestWindow outer(SampleMarkup());
    TestWindow inner(SampleMarkup());
    ASSERT_NE(outer.Open(), 0u);
    std::intptr_t innerResult = -1;
    bool ownerEnabledDuringInner = true;
    Control* outerRoot = outer.GetPaintManager().GetRoot();
    Control* innerRoot = nullptr;
    outer.onNote = [&](const Note& note) {
        if (note.type != L"timer")
            return;
        // Killed first, so the timer cannot fire again and re-enter while the nested loop runs.
        outer.GetPaintManager().KillTimer(outerRoot, 1);
        ASSERT_NE(inner.Open(outer.GetHWND()), 0u);
        innerRoot = inner.GetPaintManager().GetRoot();
        inner.GetPaintManager().SetTimer(innerRoot, 2, 5);
        innerResult = inner.ShowModal();
        outer.Close(3);
    };
    inner.onNote = [&](const Note& note) {
        if (note.type != L"timer")
            return;
        inner.GetPaintManager().KillTimer(innerRoot, 2);
        // Read while inner's modal loop is still running, which is when its owner is expected to
        // be disabled.
        ownerEnabledDuringInner = platform::IsWindowEnabled(outer.GetHWND());
        inner.Close(7);
    };
    ASSERT_TRUE(outer.GetPaintManager().SetTimer(outerRoot, 1, 5));
    // Kept so the window's destruction can be checked after ShowModal returns.
    const platform::WindowHandle outerHandle = outer.GetHWND();
    EXPECT_EQ(outer.ShowModal(), 3);
    EXPECT_EQ(innerResult, 7);
    EXPECT_FALSE(ownerEnabledDuringInner);
    EXPECT_FALSE(platform::IsWindow(outerHandle));
}

// Pressing okBtn captures the mouse to the window. While captured, a move outside clears Pushed
// but keeps Captured, and a move back sets Pushed again. A release outside ends the capture and
// gives no click, while a later normal click still works.
TEST_F(SkinWndTest, CaptureFollowsAPressedButtonOutsideTheWindow)
{
    TestWindow window(SampleMarkup());
    ASSERT_NE(window.Open(), 0u);
    const platform::WindowHandle hwnd = window.GetHWND();
    auto* ok = static_cast<Button*>(window.Find(L"okBtn"));
    const platform::Point at = test::CenterOf(*ok);
    window.notes.clear();

    platform::SimulateMouseMove(hwnd, at.x, at.y);
    platform::SimulateMouseButton(hwnd, at.x, at.y, false, true);
    test::RunUntilIdle();
    EXPECT_NE(ok->GetState() & kStatePushed, 0u);
    EXPECT_EQ(platform::GetCapture(), hwnd);
    platform::SimulateMouseMove(hwnd, -40, 600); // far outside: still ours, no longer pushed
    test::RunUntilIdle();
    EXPECT_EQ(ok->GetState() & kStatePushed, 0u);
    EXPECT_NE(ok->GetState() & kStateCaptured, 0u);
    platform::SimulateMouseMove(hwnd, at.x, at.y); // back in: pushed again
    test::RunUntilIdle();
    EXPECT_NE(ok->GetState() & kStatePushed, 0u);
    platform::SimulateMouseMove(hwnd, -40, 600);
    platform::SimulateMouseButton(hwnd, -40, 600, false, false);
    test::RunUntilIdle();
    // A capture of 0 means no window holds the mouse any more.
    EXPECT_EQ(platform::GetCapture(), 0u);
    EXPECT_TRUE(window.NotesOf(L"click").empty()); // released outside: no click

    test::Click(hwnd, *ok);
    EXPECT_EQ(window.NotesOf(L"click").size(), 1u);
}

// Two moves inside okBtn give one mouseenter, whose lParam is the first point packed; the move to
// 5,200 lies outside okBtn and gives one mouseleave.
TEST_F(SkinWndTest, HoverSendsMouseEnterAndLeaveOncePerEntry)
{
    TestWindow window(SampleMarkup());
    ASSERT_NE(window.Open(), 0u);
    const platform::WindowHandle hwnd = window.GetHWND();
    const platform::Point ok = test::CenterOf(*window.Find(L"okBtn"));
    window.notes.clear();
    platform::SimulateMouseMove(hwnd, ok.x, ok.y);
    platform::SimulateMouseMove(hwnd, ok.x + 1, ok.y);
    platform::SimulateMouseMove(hwnd, 5, 200);
    test::RunUntilIdle();
    EXPECT_EQ(window.NotesOf(L"mouseenter"),
              (std::vector<Note>{{L"mouseenter", L"okBtn", 0, platform::PackPoint(ok.x, ok.y)}}));
    EXPECT_EQ(window.NotesOf(L"mouseleave").size(), 1u);
}

// Alt with the label's shortcut clicks nameBtn, the control after the label. Alt with a button's
// own shortcut clicks that button and leaves the focus on it.
TEST_F(SkinWndTest, AltWithALabelsShortcutActivatesTheControlAfterIt)
{
    TestWindow window(LR"(<Window size="200,100"><VerticalLayout>
        <Label name="nameLabel" shortcut="n" text="Name"/>
        <Button name="nameBtn" text="Pick" height="20"/>
        <Button name="other" shortcut="o" text="Other" height="20"/>
      </VerticalLayout></Window>)");
    ASSERT_NE(window.Open(), 0u);
    window.notes.clear();
    test::PressKey(window.GetHWND(), 'N', false, true);
    test::PressKey(window.GetHWND(), 'O', false, true);
    const std::vector<Note> clicks = window.NotesOf(L"click");
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].sender, L"nameBtn");
    EXPECT_EQ(clicks[1].sender, L"other");
    EXPECT_EQ(window.GetPaintManager().GetFocus()->GetName(), L"other");
}

// slow is armed as id 40 every 60 ms and fast as id 41 every 20 ms. Arming an id that is already
// running is refused, while killing it and arming it again succeeds.
TEST_F(SkinWndTest, ControlTimersFireInOrderWithTheirOwnIdentifiers)
{
    TestWindow window(LR"(<Window size="100,100"><VerticalLayout>
        <Control name="slow" height="10"/><Control name="fast" height="10"/>
      </VerticalLayout></Window>)");
    ASSERT_NE(window.Open(), 0u);
    PaintManager& manager = window.GetPaintManager();
    Control* slow = window.Find(L"slow");
    Control* fast = window.Find(L"fast");
    ASSERT_TRUE(manager.SetTimer(slow, 40, 60));
    ASSERT_TRUE(manager.SetTimer(fast, 41, 20));
    EXPECT_FALSE(manager.SetTimer(fast, 41, 20)); // already running
    window.notes.clear();
    platform::Message message;
    // Timers are not pending until they fall due, so GetMessage blocks for them. The loop stops
    // after four ticks, or if a quit makes GetMessage return false.
    while (window.NotesOf(L"timer").size() < 4 && platform::GetMessage(message))
        platform::DispatchMessage(message);
    const std::vector<Note> ticks = window.NotesOf(L"timer");
    // The one due first comes first; each tick carries its control's own identifier.
    ASSERT_GE(ticks.size(), 4u);
    // fast is due at 20 ms and slow at 60 ms, so the first tick is fast's, with wParam 41 and
    // lParam 0.
    EXPECT_EQ(ticks[0], (Note{L"timer", L"fast", 41, 0}));
    for (const Note& tick : ticks)
        EXPECT_EQ(tick.wParam, tick.sender == L"fast" ? 41u : 40u);
    EXPECT_TRUE(manager.KillTimer(fast, 41));
    EXPECT_TRUE(manager.SetTimer(fast, 41, 20)); // the killed record is armed again
}

TEST_F(SkinWndTest, AControlsTooltipShowsAfterAHoverAndGoesWhenTheMouseMovesOn)
{
    // The tooltip's %{4} is filled in from the MultiLanguage entry whose id is 4.
    TestWindow window(
        LR"(<Window size="200,100"><MultiLanguage id="4" value="install now"/><VerticalLayout>
        <Button name="tipped" height="30" tooltip="Click to %{4}"/><Button name="plain" height="30"/>
      </VerticalLayout></Window>)");
    ASSERT_NE(window.Open(), 0u);
    PaintManager& manager = window.GetPaintManager();
    // A 20 ms hover time makes the tooltip due quickly; the loop below dispatches until it exists
    // and is shown.
    manager.SetHoverTime(20);
    const platform::Point tipped = test::CenterOf(*window.Find(L"tipped"));
    platform::SimulateMouseMove(window.GetHWND(), tipped.x, tipped.y);
    platform::Message message;
    while ((manager.GetToolTip() == nullptr || !manager.GetToolTip()->IsShown()) &&
           platform::GetMessage(message))
        platform::DispatchMessage(message);
    EXPECT_EQ(manager.GetToolTip()->GetText(), L"Click to install now");
    const platform::Rect tip = platform::GetWindowRect(manager.GetToolTip()->GetWindow());
    const platform::Rect frame = platform::GetWindowRect(window.GetHWND());
    EXPECT_GT(tip.top, frame.top + tipped.y); // below the pointer
    EXPECT_GT(tip.Width(), 20);

    const platform::Point plain = test::CenterOf(*window.Find(L"plain"));
    platform::SimulateMouseMove(window.GetHWND(), plain.x, plain.y);
    test::RunUntilIdle();
    EXPECT_FALSE(manager.GetToolTip()->IsShown());
}

TEST_F(SkinWndTest, AutonaviOpensAWebHomePageOnceWhenTheWindowShows)
{
    // The desktop's opener is a stand-in that notes what it was asked.
    test::TempDir bin;
    // The opener writes each address it is asked to open as a line in this file, so the content
    // shows both which addresses were opened and how often.
    const std::wstring opened = bin / L"opened";
#ifdef _WIN32
    const test::ScopedWebOpener opener(opened);
#else
    // No session bus, so no portal of the machine's own.
    test::WriteFile(bin / L"xdg-open", "#!/bin/sh\necho \"$1\" >> '" + test::Utf8(opened) + "'\n");
    // Owner rwx makes the script executable. PATH puts bin first, so this xdg-open is found before
    // any other.
    std::filesystem::permissions(test::Utf8(bin / L"xdg-open"), std::filesystem::perms::owner_all);
    test::ScopedEnv path(L"PATH", bin.Path() + L":/usr/bin:/bin");
    test::ScopedEnv bus(L"DBUS_SESSION_BUS_ADDRESS", std::nullopt);
#endif
    TestWindow window(LR"(<Window size="200,100"><VerticalLayout>
        <WebBrowser name="web" height="30" homepage="https://example.invalid/help" autonavi="true"/>
        <WebBrowser name="file" height="30" homepage="file:///etc/passwd" autonavi="true"/>
        <WebBrowser name="plain" height="30" homepage="https://example.invalid/other"/>
      </VerticalLayout></Window>)");
    ASSERT_NE(window.Open(), 0u);
    // The opener may finish after Open returns, so the file is polled for up to 20 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!test::Exists(opened) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Painted again and again: still the one web address, once.
    for (int i = 0; i < 3; ++i) {
        window.Find(L"web")->Invalidate();
        test::RunUntilIdle();
    }
    // Leaves time for any late second open to reach the file before it is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // One line only: web is opened once despite the repaints, file's file URL is not opened, and
    // plain has no autonavi.
    EXPECT_EQ(test::ReadFile(opened), "https://example.invalid/help\n");
}

TEST_F(SkinWndTest, ATooltipGoesWhenItsWindowIsDisabledOrLosesTheFocus)
{
    TestWindow window(LR"(<Window size="200,100"><VerticalLayout>
        <Button name="tipped" height="30" tooltip="a tip"/></VerticalLayout></Window>)");
    ASSERT_NE(window.Open(), 0u);
    TestWindow other(LR"(<Window size="100,50"><VerticalLayout/></Window>)");
    ASSERT_NE(other.Open(), 0u);
    PaintManager& manager = window.GetPaintManager();
    manager.SetHoverTime(20);
    const platform::Point tipped = test::CenterOf(*window.Find(L"tipped"));
    const auto showTip = [&] {
        platform::SetFocus(window.GetHWND());
        // Two moves inside the button restart the hover wait each round, since the previous round
        // ended with a simulated leave.
        platform::SimulateMouseMove(window.GetHWND(), tipped.x + 1, tipped.y);
        platform::SimulateMouseMove(window.GetHWND(), tipped.x, tipped.y);
        platform::Message message;
        while ((manager.GetToolTip() == nullptr || !manager.GetToolTip()->IsShown()) &&
               platform::GetMessage(message))
            platform::DispatchMessage(message);
    };
    // A modal dialog disables its owner; another window taking the focus deactivates it.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"disabled",
         [&] {
             platform::EnableWindow(window.GetHWND(), false);
         }},
        {"focus lost",
         [&] {
             platform::SetFocus(other.GetHWND());
         }},
    };
    for (const auto& [what, happen] : cases) {
        SCOPED_TRACE(what);
        showTip();
        ASSERT_TRUE(manager.GetToolTip()->IsShown());
        happen();
        test::RunUntilIdle();
        EXPECT_FALSE(manager.GetToolTip()->IsShown());
        // Restores the window and moves the pointer out, so the next case starts enabled and
        // without a shown tooltip.
        platform::EnableWindow(window.GetHWND(), true);
        platform::SimulateLeave(window.GetHWND());
        test::RunUntilIdle();
    }
}

// Alone, the window is centred on its work area. For example, a work area 1920 wide starting at 0
// gives left = 0 + (1920 - 480) / 2 = 720.
TEST_F(SkinWndTest, CenteringKeepsTheWindowOnTheWorkArea)
{
    TestWindow window(SampleMarkup());
    ASSERT_NE(window.Open(), 0u);
    const platform::Rect work = platform::GetWorkArea(window.GetHWND());
    window.CenterWindow();
    const platform::Rect placed = platform::GetWindowRect(window.GetHWND());
    EXPECT_EQ(placed.left, work.left + (work.Width() - 480) / 2);
    EXPECT_EQ(placed.top, work.top + (work.Height() - 320) / 2);
    EXPECT_EQ(placed.Width(), 480);
    // An owner near the edge: centred on it, but kept on the work area.
    TestWindow owned(SampleMarkup());
    // The owner sits at the work area's top-left corner. Centring the 600 by 400 owned window on
    // it would give left = work.left + (480 - 600) / 2 = work.left - 60 and top = work.top - 40,
    // and both are kept at the work area's edge.
    platform::MoveWindow(window.GetHWND(), work.left, work.top);
    ASSERT_NE(owned.Open(window.GetHWND()), 0u);
    platform::ResizeWindow(owned.GetHWND(), 600, 400);
    owned.CenterWindow();
    const platform::Rect inner = platform::GetWindowRect(owned.GetHWND());
    EXPECT_EQ(inner.left, work.left);
    EXPECT_EQ(inner.top, work.top);
}

TEST_F(SkinWndTest, MarkupThatCannotBeBuiltFailsTheWindow)
{
    // The Button is never closed. Open returns 0, and OnBuildFailed records the reason, which is
    // compared word for word.
    TestWindow window(L"<Window><Button></Window>");
    EXPECT_EQ(window.Open(), 0u);
    EXPECT_TRUE(window.buildFailed);
    EXPECT_EQ(window.failure, L"Unmatched closing tag");
}

} // namespace
