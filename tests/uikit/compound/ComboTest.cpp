/*
 * Tests the Combo's drop-down box under the offscreen window driver. ComboMarkup builds a 240x200
 * window holding a combo of 20-pixel ListLabelElement items, with a drop-box background color, a
 * button "other" and a filler control. Opening moves the items out of the combo into the
 * ComboWnd's layout, and closing moves them back. So the combo counts 0 items while open and all
 * of them after. The tests open and close the box by mouse, keyboard, a click elsewhere and
 * destroying the owner. They check selection and the "dropdown", "itemselect", "click" and
 * "windowclose" notes that TestWindow records.
 */
#include "uikit/window/WindowFixtures.h"

#include "support/TestSupport.h"
#include "uikit/compound/Combo.h"

#include <gtest/gtest.h>

using namespace uikit;
using test::Note;
using test::TestWindow;

namespace {

// A window with a combo of five items of 20 pixels over a button, under the offscreen driver.
std::wstring ComboMarkup(const std::wstring& comboAttributes = L"", int items = 5)
{
    // `comboAttributes` goes inside the Combo tag, so it must be attribute text. The dropbox value
    // is itself an attribute list, with &quot; for its quotes.
    std::wstring markup = L"<Window size=\"240,200\"><Font id=\"0\" name=\"DejaVu Sans\" "
                          L"size=\"13\" default=\"true\"/><VerticalLayout>"
                          L"<Combo name=\"combo\" width=\"160\" height=\"24\" itemheight=\"20\" "
                          L"dropbox=\"bkcolor=&quot;#FFEEEEEE&quot;\" " +
                          comboAttributes + L">";
    for (int i = 0; i < items; ++i)
        markup += L"<ListLabelElement text=\"choice " + std::to_wstring(i) + L"\"/>";
    markup += L"</Combo><Button name=\"other\" height=\"30\"/><Control/></VerticalLayout></Window>";
    return markup;
}

class ComboTest : public ::testing::Test {
protected:
    // Every test needs the offscreen driver in place before its first window opens.
    void SetUp() override { test::UseOffscreenWindows(); }
};

TEST_F(ComboTest, TheBoxOpensBelowTheComboAndAClickOnAnItemChoosesItAndClosesIt)
{
    TestWindow window(ComboMarkup());
    ASSERT_NE(window.Open(), 0u);
    auto& combo = *static_cast<Combo*>(window.Find(L"combo"));
    // Clears the notes left by Open, so the counts below start at zero.
    window.notes.clear();

    test::Click(window.GetHWND(), combo);
    ASSERT_TRUE(combo.IsDroppedDown());
    EXPECT_EQ(window.NotesOf(L"dropdown").size(), 1u);
    ComboWnd& box = *combo.GetDropWindow();
    EXPECT_EQ(box.GetWindowClassName(), L"ComboWnd");
    ASSERT_TRUE(platform::IsWindow(box.GetHWND()));
    EXPECT_TRUE(platform::IsWindowVisible(box.GetHWND()));
    // Below the combo, as wide, as tall as its items (and the border).
    const Rect owner = platform::GetWindowRect(window.GetHWND());
    const Rect face = combo.GetPos();
    // Expected in screen coordinates: the owner's origin plus the combo's position. The box is as
    // wide as the combo and 5*20+2 = 102 pixels tall.
    EXPECT_EQ(platform::GetWindowRect(box.GetHWND()),
              (Rect{owner.left + face.left, owner.top + face.bottom, owner.left + face.right,
                    owner.top + face.bottom + 5 * 20 + 2}));
    // The items are in the box meanwhile, in the box's look.
    ASSERT_EQ(box.GetLayout()->GetCount(), 5);
    // The items live in the box while it is open, so the combo itself counts none.
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(box.GetLayout()->GetBkColor(), 0xFFEEEEEEu);

    test::Click(box.GetHWND(), *box.GetLayout()->GetItemAt(2));
    EXPECT_FALSE(combo.IsDroppedDown());
    EXPECT_EQ(combo.GetCurSel(), 2);
    // The note carries the chosen index, 2, in its third field.
    EXPECT_EQ(window.NotesOf(L"itemselect"), (std::vector<Note>{{L"itemselect", L"combo", 2, -1}}));
    EXPECT_EQ(combo.GetCount(), 5) << "the items came back";
    EXPECT_EQ(combo.GetItemAt(2)->GetText(), L"choice 2");
}

TEST_F(ComboTest, KeysOpenMoveAndCloseAndEscapeClosesOnlyTheBox)
{
    TestWindow window(ComboMarkup());
    ASSERT_NE(window.Open(), 0u);
    auto& combo = *static_cast<Combo*>(window.Find(L"combo"));
    combo.SetFocus();
    test::RunUntilIdle();
    window.notes.clear();

    // Closed, Down and Up select; the wheel too.
    test::PressKey(window.GetHWND(), platform::kVkDown);
    test::PressKey(window.GetHWND(), platform::kVkDown);
    test::PressKey(window.GetHWND(), platform::kVkUp);
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_FALSE(combo.IsDroppedDown());

    test::PressKey(window.GetHWND(), platform::kVkDown, false, true); // Alt+Down
    ASSERT_TRUE(combo.IsDroppedDown());
    // With the box open, Down still moves the selection, to item 1.
    test::PressKey(window.GetHWND(), platform::kVkDown);
    EXPECT_EQ(combo.GetCurSel(), 1);
    test::PressKey(window.GetHWND(), platform::kVkEscape);
    EXPECT_FALSE(combo.IsDroppedDown());
    EXPECT_TRUE(platform::IsWindow(window.GetHWND())) << "Escape closed the box, not the window";
    EXPECT_TRUE(window.NotesOf(L"windowclose").empty());

    test::PressKey(window.GetHWND(), platform::kVkDown, false, true);
    ASSERT_TRUE(combo.IsDroppedDown());
    test::PressKey(window.GetHWND(), platform::kVkReturn);
    EXPECT_FALSE(combo.IsDroppedDown());
    // Three selection notes came while the box was closed and one in the open box. Escape and
    // Return added none.
    EXPECT_EQ(window.NotesOf(L"itemselect").size(), 4u);
    EXPECT_EQ(combo.GetCount(), 5);
}

TEST_F(ComboTest, AClickOutsideClosesTheBoxAndAnEmptyComboOpensAnEmptyBox)
{
    // 50 is less than the 102 pixels that five items need, so the height is capped and the items
    // scroll.
    TestWindow window(ComboMarkup(L"dropboxsize=\"200,50\""));
    ASSERT_NE(window.Open(), 0u);
    auto& combo = *static_cast<Combo*>(window.Find(L"combo"));
    test::Click(window.GetHWND(), combo);
    ASSERT_TRUE(combo.IsDroppedDown());
    // "dropboxsize" gives the width and caps the height; the items scroll.
    const Rect box = platform::GetWindowRect(combo.GetDropWindow()->GetHWND());
    EXPECT_EQ(box.Width(), 200);
    EXPECT_EQ(box.Height(), 50);
    test::Click(window.GetHWND(), *window.Find(L"other"));
    EXPECT_FALSE(combo.IsDroppedDown());
    // Closing the box does not swallow the click; the button still gets it.
    EXPECT_EQ(window.NotesOf(L"click").size(), 1u) << "the click went on to the button";
    // A click on the combo opens, another one closes.
    test::Click(window.GetHWND(), combo);
    test::Click(window.GetHWND(), combo);
    EXPECT_FALSE(combo.IsDroppedDown());
    EXPECT_EQ(combo.GetCount(), 5);

    // The same window with no items.
    TestWindow empty(ComboMarkup(L"", 0));
    ASSERT_NE(empty.Open(), 0u);
    auto& none = *static_cast<Combo*>(empty.Find(L"combo"));
    test::Click(empty.GetHWND(), none);
    ASSERT_TRUE(none.IsDroppedDown());
    test::PressKey(empty.GetHWND(), platform::kVkDown);
    // Down on an empty list leaves the selection at -1.
    EXPECT_EQ(none.GetCurSel(), -1);
    test::PressKey(empty.GetHWND(), platform::kVkEscape);
    EXPECT_FALSE(none.IsDroppedDown());
}

TEST_F(ComboTest, AComboThatGoesWhileOpenTakesItsBoxWithIt)
{
    // Kept on the heap, so the object can be destroyed after its native window is gone.
    auto window = std::make_unique<TestWindow>(ComboMarkup());
    ASSERT_NE(window->Open(), 0u);
    auto& combo = *static_cast<Combo*>(window->Find(L"combo"));
    test::Click(window->GetHWND(), combo);
    ASSERT_TRUE(combo.IsDroppedDown());
    // The handle is saved now, because the combo and its box go away with the window.
    const platform::WindowHandle box = combo.GetDropWindow()->GetHWND();
    // The owner is destroyed while the box is open. After the queue drains and the object is
    // deleted, the box's handle must no longer be a window.
    platform::DestroyWindow(window->GetHWND());
    test::RunUntilIdle();
    window.reset();
    EXPECT_FALSE(platform::IsWindow(box));
}

} // namespace
