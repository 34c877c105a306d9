/*
 * Tests how layouts place their children by loading window markup into a PaintManager and reading
 * back each control's rectangle. The Laid helper owns a context and a manager, attaches the markup
 * and renders once at a chosen client size. Later checks either render again after NeedUpdate, or
 * call scroll and selection methods and read positions straight away. A parameterised table covers
 * stack, tile, tab and floating placement with exact rectangles. The named tests cover scroll
 * bars, hit testing and tab selection as pages come and go.
 */
#include "support/RenderCheck.h"
#include "support/TestSupport.h"
#include "uikit/core/PaintManager.h"
#include "uikit/core/UiContext.h"
#include "uikit/layout/Container.h"
#include "uikit/layout/ScrollBar.h"
#include "uikit/layout/TabLayout.h"

#include <gtest/gtest.h>

using namespace uikit;

namespace platform {
// How a failing check shows a rectangle.
void PrintTo(const Rect& r, std::ostream* out)
{
    *out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
} // namespace platform

namespace {

// A window-less manager that lays its tree out for a client area of a given size.
class Laid {
public:
    // Markup that fails to attach is reported as a failure, yet Layout still runs, so later
    // position checks report their own differences.
    Laid(const wchar_t* markup, Size size)
    {
        EXPECT_TRUE(test::AttachMarkup(m_Manager, markup));
        Layout(size);
    }
    // Renders with the whole client area as the area to paint, which lays the tree out at the
    // given client size.
    void Layout(Size size) { m_Manager.Render(size, {0, 0, size.cx, size.cy}); }
    Rect Pos(const wchar_t* name)
    {
        Control* control = m_Manager.FindControl(name);
        EXPECT_NE(control, nullptr) << "no control " << test::Utf8(name);
        // An unknown name yields the rectangle (-1,-1)-(-1,-1), so the caller's comparison fails
        // as well instead of dereferencing null.
        return control != nullptr ? control->GetPos() : Rect{-1, -1, -1, -1};
    }
    PaintManager& Manager() { return m_Manager; }

private:
    // Declared before the manager, so the manager is made while this context is current and, since
    // members are destroyed in reverse order, is destroyed before it.
    UiContext m_Context;
    PaintManager m_Manager;
};

struct Expect {
    const wchar_t* name;
    Rect rect;
};

// One table row: a description for messages, the markup, the client size and the rectangles
// expected after a single layout.
struct LayoutCase {
    const char* what;
    const wchar_t* markup;
    Size window;
    std::vector<Expect> expected;
};

// Lets gtest print a row by its description rather than as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.what;
}

class LayoutCases : public ::testing::TestWithParam<LayoutCase> {};

// Lays out each row once and compares every listed control; an unlisted control is not checked at
// all.
TEST_P(LayoutCases, PlacesEveryControl)
{
    const LayoutCase& c = GetParam();
    Laid laid(c.markup, c.window);
    // Later rows traced: maxheight caps a at 20 and b takes the other 80. In the horizontal row b
    // gets 100 - 40 - 10 = 50, and a is centred at (60 - 20) / 2 = 20. The floating g moves right
    // by half of the 200-wide box, to x 100. Two tile columns over 100 are 50 wide, with the
    // second row at 20 + 5 = 25. In the tab row p0 keeps an empty rectangle.
    for (const Expect& e : c.expected)
        EXPECT_EQ(laid.Pos(e.name), e.rect) << c.what << ": " << test::Utf8(e.name);
}

// Worked rows: with 100 pixels, a fixed 30 leaves 70 for two adjustable children, 35 each, so b
// spans 30 to 65. Three adjustable children get 100/3 = 33 each, with the last taking 34. Centring
// 50 in 200 starts at 75. Right alignment with a right padding of 7 starts at 200 - 7 - 50 = 143.
// The inset 10,5,10,5 and a's padding 3,2,0,1 put a at x 13, y 7; b starts at 27 + 1 + 4 = 32,
// after a's bottom padding and the child padding.
INSTANTIATE_TEST_SUITE_P(
    Table, LayoutCases,
    ::testing::Values(
        LayoutCase{
            "fixed and adjustable heights share the rest",
            L"<Window><VerticalLayout><Control name=\"a\" height=\"30\"/><Control name=\"b\"/>"
            L"<Control name=\"c\"/></VerticalLayout></Window>",
            {100, 100},
            {{L"a", {0, 0, 100, 30}}, {L"b", {0, 30, 100, 65}}, {L"c", {0, 65, 100, 100}}}},
        LayoutCase{"the last adjustable child takes the remainder",
                   L"<Window><VerticalLayout><Control name=\"a\"/><Control name=\"b\"/><Control "
                   L"name=\"c\"/>"
                   L"</VerticalLayout></Window>",
                   {100, 100},
                   {{L"a", {0, 0, 100, 33}}, {L"b", {0, 33, 100, 66}}, {L"c", {0, 66, 100, 100}}}},
        LayoutCase{"a fixed width centred",
                   L"<Window><VerticalLayout childalign=\"center\"><Control name=\"a\" "
                   L"width=\"50\" height=\"10\"/>"
                   L"</VerticalLayout></Window>",
                   {200, 100},
                   {{L"a", {75, 0, 125, 10}}}},
        LayoutCase{"right alignment keeps the right padding",
                   L"<Window><VerticalLayout childalign=\"right\"><Control name=\"a\" width=\"50\" "
                   L"height=\"10\" padding=\"0,0,7,0\"/>"
                   L"</VerticalLayout></Window>",
                   {200, 100},
                   {{L"a", {143, 0, 193, 10}}}},
        LayoutCase{"inset, padding and child padding",
                   L"<Window><VerticalLayout inset=\"10,5,10,5\" childpadding=\"4\">"
                   L"<Control name=\"a\" height=\"20\" padding=\"3,2,0,1\"/><Control "
                   L"name=\"b\"/></VerticalLayout></Window>",
                   {120, 100},
                   {{L"a", {13, 7, 110, 27}}, {L"b", {10, 32, 110, 95}}}},
        LayoutCase{"minimum and maximum heights bound adjustable children",
                   L"<Window><VerticalLayout><Control name=\"a\" maxheight=\"20\"/><Control "
                   L"name=\"b\" minheight=\"70\"/>"
                   L"</VerticalLayout></Window>",
                   {100, 100},
                   {{L"a", {0, 0, 100, 20}}, {L"b", {0, 20, 100, 100}}}},
        LayoutCase{
            "horizontal: fixed and adjustable widths, vertical centring",
            L"<Window><HorizontalLayout childvalign=\"vcenter\"><Control name=\"a\" width=\"40\" "
            L"height=\"20\"/>"
            L"<Control name=\"b\"/><Control name=\"c\" width=\"10\"/></HorizontalLayout></Window>",
            {100, 60},
            {{L"a", {0, 20, 40, 40}}, {L"b", {40, 0, 90, 60}}, {L"c", {90, 0, 100, 60}}}},
        LayoutCase{"a floating child at its position plus its percentages",
                   L"<Window><VerticalLayout><Control height=\"100\"/><Container name=\"box\" "
                   L"width=\"200\" height=\"100\">"
                   L"<Control name=\"f\" float=\"true\" pos=\"10,10,60,30\"/>"
                   L"<Control name=\"g\" float=\"0.5,0,0.5,0\" "
                   L"pos=\"0,0,20,10\"/></Container></VerticalLayout></Window>",
                   {300, 300},
                   {{L"box", {0, 100, 200, 200}},
                    {L"f", {10, 110, 60, 130}},
                    {L"g", {100, 100, 120, 110}}}},
        LayoutCase{"invisible children take no room",
                   L"<Window><VerticalLayout><Control name=\"a\" height=\"10\" "
                   L"visible=\"false\"/><Control name=\"b\" height=\"10\"/>"
                   L"</VerticalLayout></Window>",
                   {50, 50},
                   {{L"b", {0, 0, 50, 10}}}},
        LayoutCase{"tiles: columns per row and the row gap",
                   L"<Window><TileLayout columns=\"2\" childvpadding=\"5\" itemsize=\"0,20\">"
                   L"<Control name=\"a\"/><Control name=\"b\"/><Control "
                   L"name=\"c\"/></TileLayout></Window>",
                   {100, 100},
                   {{L"a", {0, 0, 50, 20}}, {L"b", {50, 0, 100, 20}}, {L"c", {0, 25, 50, 45}}}},
        LayoutCase{"a tab layout lays out its selected page only, over the inset",
                   L"<Window><TabLayout selectedid=\"1\" inset=\"5,5,5,5\"><Control "
                   L"name=\"p0\"/><Control name=\"p1\"/>"
                   L"<Control name=\"p2\"/></TabLayout></Window>",
                   {100, 80},
                   {{L"p1", {5, 5, 95, 75}}, {L"p0", {0, 0, 0, 0}}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
        // gtest names may hold only letters, digits and underscores, so rows are named by index
        // while PrintTo shows the description.
        return "Case" + std::to_string(info.index);
    });

TEST(LayoutTest, ContentTallerThanTheViewGetsAScrollBarThatMovesIt)
{
    Laid laid(L"<Window><VerticalLayout name=\"list\" vscrollbar=\"true\">"
              L"<Control name=\"a\" height=\"60\"/><Control name=\"b\" height=\"60\"/><Control "
              L"name=\"c\" height=\"60\"/>"
              L"</VerticalLayout></Window>",
              {100, 100});
    auto* list = static_cast<Container*>(laid.Manager().FindControl(L"list"));
    ScrollBar* bar = list->GetVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsVisible());
    // Three 60-high children make 180 pixels in a 100-high view, so the range is 180 - 100 = 80.
    EXPECT_EQ(bar->GetScrollRange(), 80);
    // The children leave room for the bar.
    EXPECT_EQ(laid.Pos(L"a"), (Rect{0, 0, 100 - bar->GetThickness(), 60}));
    // Scrolling by 30 lifts b from its laid-out top of 60 to 30 without another Render.
    list->SetScrollPos({0, 30});
    EXPECT_EQ(laid.Pos(L"b"), (Rect{0, 30, 100 - bar->GetThickness(), 90}));
    // Scrolls to the end, 80, so c's 120 to 180 shows at 40 to 100.
    list->EndDown();
    EXPECT_EQ(laid.Pos(L"c").bottom, 100);
    list->SetScrollPos({0, 1000}); // kept within the range
    EXPECT_EQ(list->GetScrollPos().cy, 80);

    // Room enough again: the bar goes, the position with it.
    laid.Manager().GetRoot()->NeedUpdate();
    laid.Layout({100, 400});
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_EQ(laid.Pos(L"a"), (Rect{0, 0, 100, 60}));
}

TEST(LayoutTest, TabPagesAndTilesLargerThanTheViewScrollLikeListsDo)
{
    Laid tab(L"<Window><TabLayout name=\"tabs\" vscrollbar=\"true\" hscrollbar=\"true\">"
             L"<Container name=\"big\" minwidth=\"150\" minheight=\"300\"/><Control "
             L"name=\"small\"/></TabLayout></Window>",
             {100, 100});
    auto* tabs = static_cast<TabLayout*>(tab.Manager().FindControl(L"tabs"));
    ASSERT_NE(tabs->GetVerticalScrollBar(), nullptr);
    ASSERT_NE(tabs->GetHorizontalScrollBar(), nullptr);
    EXPECT_TRUE(tabs->GetVerticalScrollBar()->IsVisible());
    EXPECT_TRUE(tabs->GetHorizontalScrollBar()->IsVisible());
    // Both bars show, and each takes its thickness off one side of the 100-pixel view, so the big
    // page overflows by 150 - view across and 300 - view down.
    const int view = 100 - ScrollBar::kDefaultThickness;
    EXPECT_EQ(tabs->GetScrollRange(), (Size{150 - view, 300 - view}));
    tabs->SetScrollPos({20, 50});
    EXPECT_EQ(tab.Pos(L"big"), (Rect{-20, -50, 130, 250}));
    // A fresh layout after NeedUpdate keeps the 20,50 offset while the page still overflows.
    tabs->NeedUpdate();
    tab.Layout({100, 100});
    EXPECT_EQ(tab.Pos(L"big"), (Rect{-20, -50, 130, 250})) << "a new layout keeps the position";
    // A page that fits has no bars; going back starts from the top-left corner.
    ASSERT_TRUE(tabs->SelectItem(1));
    tab.Layout({100, 100});
    EXPECT_FALSE(tabs->GetVerticalScrollBar()->IsVisible());
    EXPECT_EQ(tab.Pos(L"small"), (Rect{0, 0, 100, 100}));
    ASSERT_TRUE(tabs->SelectItem(0));
    tab.Layout({100, 100});
    EXPECT_EQ(tab.Pos(L"big"), (Rect{0, 0, 150, 300}));

    // Three columns of 50 with gaps of 5 need 160 pixels.
    Laid tile(L"<Window><TileLayout name=\"tiles\" hscrollbar=\"true\" columns=\"3\" "
              L"itemsize=\"50,20\" childpadding=\"5\"><Control name=\"a\"/><Control "
              L"name=\"b\"/><Control name=\"c\"/><Control name=\"d\"/></TileLayout></Window>",
              {100, 100});
    auto* tiles = static_cast<Container*>(tile.Manager().FindControl(L"tiles"));
    ASSERT_NE(tiles->GetHorizontalScrollBar(), nullptr);
    EXPECT_TRUE(tiles->GetHorizontalScrollBar()->IsVisible());
    // The excess over the 100-pixel view is 160 - 100 = 60.
    EXPECT_EQ(tiles->GetScrollRange().cx, 60);
    tiles->EndRight();
    EXPECT_EQ(tile.Pos(L"c"), (Rect{50, 0, 100, 20}));
    tiles->NeedUpdate();
    tile.Layout({100, 100});
    EXPECT_EQ(tile.Pos(L"c"), (Rect{50, 0, 100, 20}));
    // After scrolling right by 60, c's column at 2 * (50 + 5) = 110 shows at 50. d, first in the
    // second row, sits at 0 - 60 = -60; childpadding adds no vertical gap, so d starts at y 20.
    EXPECT_EQ(tile.Pos(L"d"), (Rect{-60, 20, -10, 40}));
}

TEST(LayoutTest, HitTestingFindsTheTopmostVisibleControlOrAMouseChildlessContainer)
{
    Laid laid(L"<Window><VerticalLayout>"
              L"<Container name=\"open\" height=\"50\"><Control name=\"inner\"/><Control "
              L"name=\"over\"/></Container>"
              L"<Container name=\"closed\" height=\"50\" mousechild=\"false\"><Control "
              L"name=\"hidden\"/></Container>"
              L"</VerticalLayout></Window>",
              {100, 100});
    PaintManager& manager = laid.Manager();
    EXPECT_EQ(manager.FindControlAt({10, 10})->GetName(), L"over"); // the later sibling is on top
    manager.FindControl(L"over")->SetVisible(false);
    EXPECT_EQ(manager.FindControlAt({10, 10})->GetName(), L"inner");
    // closed refuses the mouse for its children, so a point over hidden returns the container
    // itself.
    EXPECT_EQ(manager.FindControlAt({10, 60})->GetName(), L"closed");
    // A point below the window hits nothing and gives null.
    EXPECT_EQ(manager.FindControlAt({10, 200}), nullptr);
}

TEST(LayoutTest, TabPagesFollowAddAndRemove)
{
    Laid laid(L"<Window><TabLayout name=\"tabs\"><Control name=\"p0\"/><Control "
              L"name=\"p1\"/></TabLayout></Window>",
              {100, 100});
    auto* tabs = static_cast<TabLayout*>(laid.Manager().FindControl(L"tabs"));
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_FALSE(laid.Manager().FindControl(L"p1")->IsVisible());
    // A page inserted before the selection moves it along and stays hidden.
    auto page = std::make_unique<Control>();
    Control* inserted = page.get();
    ASSERT_TRUE(tabs->AddAt(std::move(page), 0));
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_FALSE(inserted->IsVisible());
    // Removing the selected p0 moves the selection to the inserted page, now at index 0, and shows
    // it.
    EXPECT_TRUE(tabs->Remove(laid.Manager().FindControl(L"p0")));
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_TRUE(inserted->IsVisible());
    tabs->RemoveAll();
    // With no pages left the selection is -1.
    EXPECT_EQ(tabs->GetCurSel(), -1);
}

} // namespace
