/*
 * Tests the List control on a PaintManager with no window: each test attaches markup, registers a
 * Recorder that logs notifications as "type:wParam:lParam" strings, and renders into the manager's
 * offscreen bitmap at a fixed size. Events are sent straight to a control and followed by a
 * repaint, so positions, hit tests and pixels read afterwards reflect the new layout. The checks
 * cover selection by mouse, keys and wheel with scrolling that keeps the selection in view, header
 * columns and their resizing, item backgrounds and states, scroll bar styles on the list's body,
 * expanding, index bookkeeping on insert and remove, and placing only the visible items of a
 * hundred thousand.
 */
#include "uikit/compound/List.h"
#include "support/RenderCheck.h"
#include "support/TestSupport.h"
#include "uikit/core/PaintManager.h"
#include "uikit/core/UiContext.h"
#include "uikit/layout/ScrollBar.h"
#include "uikit/resources/ResourceLocation.h"

#include <gtest/gtest.h>

using namespace uikit;

namespace {

// Focus notes are dropped so the recorded sequences hold only the list's own notifications.
class Recorder : public NotifyListener {
public:
    void Notify(Notification& n) override
    {
        if (n.type == L"setfocus" || n.type == L"killfocus")
            return;
        seen.push_back(n.type + L":" + std::to_wstring(static_cast<long long>(n.wParam)) + L":" +
                       std::to_wstring(n.lParam));
    }
    std::vector<std::wstring> seen;
};

// Lists of markup in a window-less manager, laid out and painted into its bitmap.
class ListTest : public ::testing::Test {
protected:
    // The default size gives a 24-pixel header and a 100-pixel body; painting once before clearing
    // keeps notes from the first layout out of what the tests compare.
    void Build(const std::wstring& markup, Size size = {200, 124})
    {
        ASSERT_TRUE(test::AttachMarkup(m_Manager, markup));
        m_Manager.AddNotifier(&m_Recorder);
        m_Size = size;
        Paint();
        m_Recorder.seen.clear();
    }
    void Paint() { m_Manager.Render(m_Size, {0, 0, m_Size.cx, m_Size.cy}); }
    List& TheList() { return *static_cast<List*>(m_Manager.FindControl(L"list")); }
    // Calls Event directly, bypassing hit testing, then repaints so the next check sees the
    // updated layout.
    void Send(Control& control, int type, Point at = {}, wchar_t key = 0, std::uintptr_t wParam = 0)
    {
        UiEvent event;
        event.type = type;
        event.sender = &control;
        event.mouse = at;
        event.key = key;
        event.wParam = wParam;
        control.Event(event);
        Paint();
    }
    void Key(wchar_t key) { Send(TheList(), kEventKeyDown, {}, key); }
    // The control a click at `at` reaches, as the window would find it.
    Control* At(Point at) { return m_Manager.FindControlAt(at); }
    // Each item's text is "row i|second i"; the test that marks item 40 selected searches for
    // exactly this form.
    std::wstring Items(int count, const wchar_t* element = L"ListTextElement")
    {
        std::wstring items;
        for (int i = 0; i < count; ++i)
            items += L"<" + std::wstring(element) + L" text=\"row " + std::to_wstring(i) +
                     L"|second " + std::to_wstring(i) + L"\"/>";
        return items;
    }

    UiContext m_Context;
    PaintManager m_Manager;
    Recorder m_Recorder;
    Size m_Size;
};

// Only the first column has a fixed width, 80; the second is not draggable, which the resize test
// relies on.
constexpr const wchar_t* kHeader =
    L"<ListHeader height=\"24\"><ListHeaderItem name=\"first\" width=\"80\" text=\"Name\"/>"
    L"<ListHeaderItem name=\"second\" text=\"Size\" dragable=\"false\"/></ListHeader>";

TEST_F(ListTest, TheSelectionFollowsMouseAndKeysStaysInViewAndIsTold)
{
    // A view of 100 pixels under the header: five items of 20.
    Build(L"<Window><VerticalLayout><List name=\"list\" itemheight=\"20\">" +
          std::wstring(kHeader) + Items(50) + L"</List></VerticalLayout></Window>");
    List& list = TheList();
    ASSERT_EQ(list.GetItemCount(), 50);
    EXPECT_EQ(list.GetBody()->GetPos(), (Rect{0, 24, 200, 124}));

    // A click on the second row: the window finds it there and it is selected.
    Control* second = At({50, 24 + 30});
    ASSERT_EQ(second, list.GetListItemAt(1));
    Send(*second, kEventButtonDown, {50, 54});
    EXPECT_EQ(list.GetCurSel(), 1);
    // itemselect carries the new index and then the previous one, -1 when nothing was selected, as
    // the later "itemselect:1:0" also shows.
    EXPECT_EQ(m_Recorder.seen, (std::vector<std::wstring>{L"itemselect:1:-1", L"itemclick:0:0"}));

    struct Step {
        wchar_t key;
        int selected;
        int scroll;
    };
    // Fifty rows of 20 make 1000 pixels, so the furthest scroll is 900. End shows rows 45 to 49;
    // Prior moves a page of five to row 43, whose top 860 becomes the scroll; Next moves five to
    // 48, whose bottom 980 needs a scroll of 880; Up at row 0 stays.
    const Step steps[] = {
        {platform::kVkDown, 2, 0},     {platform::kVkEnd, 49, 900},  {platform::kVkUp, 48, 900},
        {platform::kVkPrior, 43, 860}, {platform::kVkNext, 48, 880}, {platform::kVkHome, 0, 0},
        {platform::kVkUp, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.key));
        Key(step.key);
        EXPECT_EQ(list.GetCurSel(), step.selected);
        EXPECT_EQ(list.GetBody()->GetScrollPos().cy, step.scroll);
        // The selected item is wholly in view, where a click finds it.
        const Rect placed = list.GetListItemAt(step.selected)->GetPos();
        EXPECT_GE(placed.top, 24);
        EXPECT_LE(placed.bottom, 124);
        EXPECT_EQ(At({50, placed.top + 10}), list.GetListItemAt(step.selected));
    }

    // Enter and a double click activate; a disabled item is passed over.
    m_Recorder.seen.clear();
    Key(platform::kVkReturn);
    Send(*list.GetListItemAt(0), kEventDblClick, {50, 30});
    EXPECT_EQ(m_Recorder.seen,
              (std::vector<std::wstring>{L"itemactivate:0:0", L"itemactivate:0:0"}));
    // With row 0 selected and row 1 disabled, Down lands on row 2.
    list.GetListItemAt(1)->SetEnabled(false);
    Key(platform::kVkDown);
    EXPECT_EQ(list.GetCurSel(), 2);
}

TEST_F(ListTest, AnItemSelectedInTheMarkupIsInViewOnceLaidOut)
{
    std::wstring items = Items(50);
    const std::wstring fortieth = L"text=\"row 40|second 40\"";
    items.replace(items.find(fortieth), fortieth.size(), fortieth + L" selected=\"true\"");
    Build(L"<Window><VerticalLayout><List name=\"list\" itemheight=\"20\">" +
          std::wstring(kHeader) + items + L"</List></VerticalLayout></Window>");
    List& list = TheList();
    EXPECT_EQ(list.GetCurSel(), 40);
    const Rect placed = list.GetListItemAt(40)->GetPos();
    EXPECT_EQ(placed.bottom, 124) << "scrolled just far enough";
    // Row 40 spans 800 to 820, so a scroll of 720 puts its bottom on the body's bottom edge and no
    // further.
    EXPECT_EQ(list.GetBody()->GetScrollPos().cy, 41 * 20 - 100);
}

TEST_F(ListTest, TheWheelScrollsAndWhatIsFoundAtAPointIsWhatIsDrawnThere)
{
    Build(L"<Window><VerticalLayout><List name=\"list\" itemheight=\"20\">" +
          std::wstring(kHeader) + Items(50) + L"</List></VerticalLayout></Window>");
    List& list = TheList();
    // Without scrollselect the wheel only scrolls, so the selection stays -1 while the view moves
    // down.
    for (int i = 0; i < 6; ++i)
        Send(*list.GetListItemAt(10), kEventScrollWheel, {50, 30}, 0, 1);
    EXPECT_EQ(list.GetCurSel(), -1);
    const int top = list.GetBody()->GetScrollPos().cy;
    ASSERT_GE(top, 20);
    // Five pixels into the body lies in row (top + 5) / 20, and the hit test must find that row.
    EXPECT_EQ(At({50, 24 + 5}), list.GetListItemAt((top + 5) / 20));
    // Rows above the view get empty rectangles, so no click can reach them.
    for (int i = 0; i < top / 20; ++i)
        EXPECT_TRUE(list.GetListItemAt(i)->GetPos().IsEmpty())
            << i << ": out of view, out of reach";
}

TEST_F(ListTest, WithScrollSelectTheWheelSelects)
{
    Build(L"<Window><VerticalLayout><List name=\"list\" itemheight=\"20\" scrollselect=\"true\">" +
          std::wstring(kHeader) + Items(50) + L"</List></VerticalLayout></Window>");
    List& list = TheList();
    // With scrollselect each step moves the selection one row: from -1 two steps reach 1, and a
    // step with wParam 0 goes back to 0.
    Send(*list.GetListItemAt(0), kEventScrollWheel, {50, 30}, 0, 1);
    Send(*list.GetListItemAt(0), kEventScrollWheel, {50, 30}, 0, 1);
    EXPECT_EQ(list.GetCurSel(), 1);
    Send(*list.GetListItemAt(1), kEventScrollWheel, {50, 30}, 0, 0);
    EXPECT_EQ(list.GetCurSel(), 0);
}

TEST_F(ListTest, ColumnsFollowTheHeaderWhoseSeparatorResizesThem)
{
    Build(L"<Window><VerticalLayout><List name=\"list\" itemheight=\"20\" itemvlinesize=\"1\" "
          L"itemvlinecolor=\"#FFFF0000\">" +
          std::wstring(kHeader) +
          L"<ListHBoxElement name=\"box\"><Control name=\"a\"/><Control "
          L"name=\"b\"/></ListHBoxElement>" +
          Items(3) + L"</List></VerticalLayout></Window>");
    List& list = TheList();
    ListInfo& info = *list.GetListInfo();
    ASSERT_EQ(info.columns, 2);
    EXPECT_EQ(info.column[0].Width(), 80);
    EXPECT_EQ(info.column[1].left, 80);
    EXPECT_EQ(m_Manager.FindControl(L"a")->GetPos().right, 80) << "children take the columns";
    EXPECT_EQ(m_Manager.FindControl(L"b")->GetPos().left, 80);
    // The 1-pixel red column line sits at x 79, the last pixel of the 80-pixel first column, and
    // is sampled 30 pixels into the body.
    EXPECT_EQ(test::StraightPixel(*m_Manager.GetOffscreen(), 79, 24 + 30), 0xFFFF0000u)
        << "the column line";

    // Dragging the first column's separator 30 pixels to the right widens it.
    auto& first = *static_cast<ListHeaderItem*>(m_Manager.FindControl(L"first"));
    const Rect thumb = first.GetThumbRect();
    // Pressing one pixel inside the separator's grip and moving 30 to the right gives 80 + 30 =
    // 110.
    Send(first, kEventButtonDown, {thumb.left + 1, 10});
    Send(first, kEventMouseMove, {thumb.left + 31, 10});
    Send(first, kEventButtonUp, {thumb.left + 31, 10});
    EXPECT_EQ(info.column[0].Width(), 110);
    EXPECT_EQ(m_Manager.FindControl(L"b")->GetPos().left, 110);
    EXPECT_TRUE(m_Recorder.seen.empty()) << "a drag is no click";

    // A click on a caption; the undragable column does not resize.
    Send(first, kEventButtonDown, {20, 10});
    Send(first, kEventButtonUp, {20, 10});
    auto& second = *static_cast<ListHeaderItem*>(m_Manager.FindControl(L"second"));
    const int width = second.GetPos().Width();
    Send(second, kEventButtonDown, {second.GetThumbRect().left + 1, 10});
    // The undraggable separator keeps its width; its press and release still count as a click,
    // giving the second headerclick.
    Send(second, kEventMouseMove, {second.GetThumbRect().left - 40, 10});
    Send(second, kEventButtonUp, {second.GetThumbRect().left - 40, 10});
    EXPECT_EQ(second.GetPos().Width(), width);
    EXPECT_EQ(m_Recorder.seen, (std::vector<std::wstring>{L"headerclick:0:0", L"headerclick:0:0"}));

    // A hidden header: no columns, the items take the whole width.
    list.SetAttribute(L"header", L"hidden");
    Paint();
    EXPECT_EQ(info.columns, 0);
    EXPECT_EQ(list.GetBody()->GetPos().top, 0);
}

TEST_F(ListTest, AnItemsOwnBackgroundLiesOverTheListsLookAndUnderItsStates)
{
    test::TempDir dir;
    // Points the resource lookup at the temporary folder so bkimage="blue.png" resolves to the
    // file written next.
    ResourceLocation::SetResourcePath(dir.Path());
    test::WriteFile(dir / L"blue.png", test::MakePng(2, 2, [](int, int) { return 0xFF0000FF; }));
    Build(L"<Window><VerticalLayout><List name=\"list\" itemheight=\"20\" "
          L"itembkcolor=\"#FF00FF00\" header=\"hidden\">"
          L"<ListLabelElement bkcolor=\"#FFFF0000\"/>"
          L"<ListTextElement bkimage=\"blue.png\" text=\"a|b\"/>"
          L"<ListLabelElement/>"
          L"<ListLabelElement bkcolor=\"#FFFF0000\" bkcolor2=\"#FF800000\"/>"
          L"<ListContainerElement bkcolor=\"#FFFF0000\"/>"
          L"</List></VerticalLayout></Window>");
    List& list = TheList();
    const ListInfo& info = *list.GetListInfo();
    // Samples the middle of each 20-pixel row at x 150; with the header hidden, rows start at y 0.
    auto at = [&](int item) {
        return test::StraightPixel(*m_Manager.GetOffscreen(), 150, item * 20 + 10);
    };
    EXPECT_EQ(at(0), 0xFFFF0000u);
    EXPECT_EQ(at(1), 0xFF0000FFu);
    EXPECT_EQ(at(2), 0xFF00FF00u) << "the list's look where the item has none";
    // The row is drawn as a gradient from FFFF0000 to FF800000, so its middle red lies near C0,
    // allowed 0x30 either way.
    EXPECT_TRUE(test::ColorsNear(at(3), 0xFFC00000, 0x30)) << "a gradient of its own";
    EXPECT_EQ(at(4), 0xFFFF0000u);
    // Hot, selected and disabled items show it over their own background.
    Send(*list.GetListItemAt(0), kEventMouseEnter, {150, 10});
    list.GetListItemAt(3)->SetEnabled(false);
    ASSERT_TRUE(list.SelectItem(4));
    Paint();
    EXPECT_EQ(at(0), info.hotBkColor);
    EXPECT_EQ(at(3), info.disabledBkColor);
    EXPECT_EQ(at(4), info.selectedBkColor);
}

TEST_F(ListTest, ScrollBarStylesDressTheBodysBars)
{
    Build(L"<Window><VerticalLayout><List name=\"list\" itemheight=\"20\" "
          L"vscrollbarstyle=\"linesize=&quot;7&quot; thumbcolor=&quot;#FFFF0000&quot;\" "
          L"hscrollbarstyle=\"linesize=&quot;9&quot;\">" +
          Items(50) + L"</List></VerticalLayout></Window>");
    List& list = TheList();
    // The bars belong to the list's body; the style strings, quotes escaped as &quot;, are
    // attributes applied to those bars.
    EXPECT_EQ(list.GetVerticalScrollBar(), nullptr) << "the list itself does not scroll";
    EXPECT_EQ(list.GetHorizontalScrollBar(), nullptr);
    ScrollBar* vertical = list.GetBody()->GetVerticalScrollBar();
    ScrollBar* horizontal = list.GetBody()->GetHorizontalScrollBar();
    ASSERT_NE(vertical, nullptr);
    ASSERT_NE(horizontal, nullptr);
    EXPECT_EQ(vertical->GetLineSize(), 7);
    EXPECT_EQ(horizontal->GetLineSize(), 9);
    const Rect thumb = vertical->GetThumbRect();
    ASSERT_FALSE(thumb.IsEmpty());
    // The centre of the vertical thumb shows the thumbcolor given in its style.
    EXPECT_EQ(test::StraightPixel(*m_Manager.GetOffscreen(), (thumb.left + thumb.right) / 2,
                                  (thumb.top + thumb.bottom) / 2),
              0xFFFF0000u);
}

TEST_F(ListTest, ExpandingOneItemCollapsesTheOtherUnlessMultiExpanding)
{
    Build(L"<Window><VerticalLayout><List name=\"list\" itemheight=\"20\">"
          L"<ListLabelElement text=\"a\" expandable=\"true\"/>"
          L"<ListLabelElement text=\"b\" expandable=\"true\"/>"
          L"<ListLabelElement text=\"c\"/></List></VerticalLayout></Window>");
    List& list = TheList();
    // A double click selects, expands and activates; the second one collapses row 0 before
    // expanding row 1, since only one row stays expanded.
    Send(*list.GetListItemAt(0), kEventDblClick, {10, 5});
    Send(*list.GetListItemAt(1), kEventDblClick, {10, 25});
    EXPECT_FALSE(list.ExpandItem(2, true)) << "not expandable";
    EXPECT_EQ(list.GetExpandedItem(), 1);
    EXPECT_EQ(m_Recorder.seen,
              (std::vector<std::wstring>{L"itemselect:0:-1", L"itemexpand:0:0", L"itemactivate:0:0",
                                         L"itemselect:1:0", L"itemcollapse:0:0", L"itemexpand:1:0",
                                         L"itemactivate:0:0"}));
    // With multiexpanding on, expanding row 0 leaves row 1 expanded too, and GetExpandedItem
    // reports the row expanded last.
    list.SetAttribute(L"multiexpanding", L"true");
    EXPECT_TRUE(list.ExpandItem(0, true));
    EXPECT_EQ(list.GetExpandedItem(), 0);
    EXPECT_TRUE(static_cast<ListLabelElement*>(list.GetListItemAt(1))->IsExpanded());
}

TEST_F(ListTest, ItemsAddedAndRemovedKeepTheirNumbersAndTheSelection)
{
    Build(L"<Window><VerticalLayout><List name=\"list\" itemheight=\"20\">" + Items(5) +
          L"</List></VerticalLayout></Window>");
    List& list = TheList();
    ASSERT_TRUE(list.SelectItem(3));
    auto added = std::make_unique<ListLabelElement>();
    // Inserting before the selected row moves the selection from 3 to 4 and renumbers every row.
    ASSERT_TRUE(list.AddAt(std::move(added), 1));
    EXPECT_EQ(list.GetCurSel(), 4);
    for (int i = 0; i < list.GetItemCount(); ++i)
        EXPECT_EQ(static_cast<ListLabelElement*>(list.GetListItemAt(i))->GetIndex(), i);
    // Removing row 0 shifts the selection down to 3; removing the selected row itself clears it to
    // -1.
    ASSERT_TRUE(list.Remove(list.GetListItemAt(0)));
    EXPECT_EQ(list.GetCurSel(), 3);
    ASSERT_TRUE(list.Remove(list.GetListItemAt(3)));
    EXPECT_EQ(list.GetCurSel(), -1);
    EXPECT_EQ(list.GetItemCount(), 4);
    EXPECT_EQ(static_cast<ListLabelElement*>(list.GetListItemAt(3))->GetIndex(), 3);
    list.RemoveAll();
    EXPECT_EQ(list.GetItemCount(), 0);
    // On an empty list Down has nothing to select and leaves -1.
    Key(platform::kVkDown);
    EXPECT_EQ(list.GetCurSel(), -1);
}

TEST_F(ListTest, AHundredThousandItemsPlaceOnlyWhatIsInView)
{
    Build(L"<Window><VerticalLayout><List name=\"list\" itemheight=\"20\"/></VerticalLayout>"
          L"</Window>");
    List& list = TheList();
    constexpr int kItems = 100000;
    for (int i = 0; i < kItems; ++i) {
        auto item = std::make_unique<ListLabelElement>();
        item->SetText(L"row " + std::to_wstring(i));
        list.Add(std::move(item));
    }
    Paint();
    Key(platform::kVkEnd);
    EXPECT_EQ(list.GetCurSel(), kItems - 1);
    // Without a header the body is the whole 124 pixels, so the furthest scroll is 100000 × 20 −
    // 124.
    EXPECT_EQ(list.GetBody()->GetScrollPos().cy, kItems * 20 - 124);
    int placed = 0;
    for (int i = 0; i < kItems; ++i)
        placed += !list.GetListItemAt(i)->GetPos().IsEmpty();
    // Six full rows fit in 124 pixels, plus up to two partial ones at the top and bottom edges.
    EXPECT_LE(placed, 124 / 20 + 2);
    // The last row's top lies at 1999980 − 1999876 = 104 in the view, so y 120 falls on it.
    EXPECT_EQ(At({50, 120}), list.GetListItemAt(kItems - 1));
}

} // namespace
