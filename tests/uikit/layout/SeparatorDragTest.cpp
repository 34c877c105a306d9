// Dragging the separator band of vertical and horizontal layouts in a real (offscreen) window,
// with mouse input as the desktop delivers it.
#include "uikit/layout/StackLayout.h"

#include "support/TestSupport.h"
#include "uikit/window/WindowFixtures.h"

#include <gtest/gtest.h>

using namespace uikit;

namespace platform {
static void PrintTo(const Rect& r, std::ostream* out)
{
    *out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
} // namespace platform

namespace {

constexpr int kSide = 200;    // the window is square
constexpr int kPaneSize = 80; // the dragged layout's size along its axis to start with
constexpr std::uint32_t kPaneColor = 0xFF0000FF;
constexpr std::uint32_t kRestColor = 0xFF00FF00;

// A window of one stack layout holding the layout "pane" (a button "inside" over it) and the
// adjustable "rest". A pane with its band at the far edge comes first, one with its band at the
// near edge last, so that dragging its band moves that edge.
std::wstring PaneMarkup(bool vertical, int separator, const std::wstring& attributes)
{
    const std::wstring layout = vertical ? L"VerticalLayout" : L"HorizontalLayout";
    // The button covers the pane as it starts, its band included.
    const std::wstring inside =
        vertical ? L"width=\"200\" height=\"80\"" : L"width=\"80\" height=\"200\"";
    const std::wstring pane =
        L"<" + layout + L" name=\"pane\" " + (vertical ? L"height" : L"width") + L"=\"80\" " +
        (vertical ? L"sepheight" : L"sepwidth") + L"=\"" + std::to_wstring(separator) +
        L"\" bkcolor=\"#FF0000FF\" " + attributes + L"><Button name=\"inside\" " + inside +
        L"/></" + layout + L">";
    const std::wstring rest = L"<Control name=\"rest\" bkcolor=\"#FF00FF00\"/>";
    return L"<Window size=\"200,200\"><" + layout + L">" +
           (separator > 0 ? pane + rest : rest + pane) + L"</" + layout + L"></Window>";
}

class SeparatorWindow {
public:
    explicit SeparatorWindow(const std::wstring& markup)
        : m_Window(markup)
    {
        EXPECT_NE(m_Window.Open(), 0u);
        m_Pane = As<StackLayout>(m_Window.Find(L"pane"));
        EXPECT_NE(m_Pane, nullptr);
    }

    StackLayout& Pane() { return *m_Pane; }
    test::TestWindow& Window() { return m_Window; }
    Point BandCentre() const
    {
        const Rect band = m_Pane->GetSeparatorRect();
        return {band.left + band.Width() / 2, band.top + band.Height() / 2};
    }
    void Move(Point at)
    {
        platform::SimulateMouseMove(m_Window.GetHWND(), at.x, at.y);
        test::RunUntilIdle();
    }
    void Button(Point at, bool down)
    {
        platform::SimulateMouseButton(m_Window.GetHWND(), at.x, at.y, false, down);
        test::RunUntilIdle();
    }
    std::uint32_t PixelAt(Point at)
    {
        m_Window.GetPaintManager().Invalidate();
        test::RunUntilIdle();
        const platform::Bitmap* picture = m_Window.GetPaintManager().GetOffscreen();
        return picture != nullptr ? picture->PixelAt(at.x, at.y) : 0;
    }

private:
    test::TestWindow m_Window;
    StackLayout* m_Pane = nullptr;
};

struct DragCase {
    const char* what;
    bool vertical;
    int separator; // "sepheight" or "sepwidth"
    const wchar_t* attributes;
    int moved;      // how far the mouse goes along the axis, in three steps
    int duringMain; // the pane's size along the axis before the button is let go
    int afterMain;  // and after
};

void PrintTo(const DragCase& c, std::ostream* out)
{
    *out << c.what;
}

// The pane's rectangle for a size along the axis: the edge without the band stays put.
Rect PaneRect(const DragCase& c, int main)
{
    const int lo = c.separator > 0 ? 0 : kSide - main;
    return c.vertical ? Rect{0, lo, kSide, lo + main} : Rect{lo, 0, lo + main, kSide};
}

class SeparatorDrags : public ::testing::TestWithParam<DragCase> {
protected:
    UiContext m_Context;
};

TEST_P(SeparatorDrags, ResizeTheLayoutWithinItsBounds)
{
    const DragCase& c = GetParam();
    SeparatorWindow window(PaneMarkup(c.vertical, c.separator, c.attributes));
    ASSERT_EQ(window.Pane().GetPos(), PaneRect(c, kPaneSize));

    const Point start = window.BandCentre();
    window.Move(start);
    EXPECT_EQ(platform::GetCursor(),
              c.vertical ? platform::Cursor::SizeNS : platform::Cursor::SizeWE);
    window.Button(start, true);
    Point at = start;
    for (int step = 1; step <= 3; ++step) {
        const int offset = c.moved * step / 3;
        at = c.vertical ? Point{start.x, start.y + offset} : Point{start.x + offset, start.y};
        window.Move(at);
    }
    EXPECT_EQ(window.Pane().GetPos(), PaneRect(c, c.duringMain)) << "while dragging";
    window.Button(at, false);
    EXPECT_EQ(window.Pane().GetPos(), PaneRect(c, c.afterMain)) << "after the release";
    // The band answered the press, not the button under it.
    EXPECT_TRUE(window.Window().NotesOf(L"click").empty());

    // The new size is the layout's own: the window laid out afresh keeps it.
    window.Window().GetPaintManager().GetRoot()->NeedUpdate();
    window.Window().GetPaintManager().RequestLayout();
    window.PixelAt({0, 0});
    EXPECT_EQ(window.Pane().GetPos(), PaneRect(c, c.afterMain)) << "laid out again";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SeparatorDrags,
    ::testing::Values(
        DragCase{"vertical, live", true, 6, L"sepimm=\"true\"", 30, 110, 110},
        DragCase{"vertical, on release", true, 6, L"", 30, 80, 110},
        DragCase{"vertical, up to its maximum", true, 6, L"sepimm=\"true\" maxheight=\"100\"", 60,
                 100, 100},
        DragCase{"vertical, down to its minimum, on release", true, 6, L"minheight=\"50\"", -60, 80,
                 50},
        DragCase{"vertical, never below its band", true, 10, L"sepimm=\"true\"", -75, 10, 10},
        DragCase{"vertical, band at the top edge", true, -6, L"sepimm=\"true\"", -30, 110, 110},
        DragCase{"horizontal, live", false, 6, L"sepimm=\"true\"", 30, 110, 110},
        DragCase{"horizontal, band at the left edge, on release, up to its maximum", false, -6,
                 L"maxwidth=\"100\"", -60, 80, 100}));

class SeparatorTest : public ::testing::Test {
protected:
    UiContext m_Context;
};

// Without "sepimm" the layout keeps its size until the release, and a half-dark band shows
// where the edge will go meanwhile.
TEST_F(SeparatorTest, ATrackerShowsWhereTheEdgeGoesUntilTheRelease)
{
    SeparatorWindow window(PaneMarkup(true, 6, L""));
    const Point start = window.BandCentre(); // y 77
    const Point tracker{100, 107};           // inside the band's place 30 pixels further down
    ASSERT_EQ(window.PixelAt(tracker), kRestColor);

    window.Move(start);
    window.Button(start, true);
    window.Move({start.x, start.y + 30});
    const std::uint32_t dimmed = window.PixelAt(tracker);
    EXPECT_NE(dimmed, kRestColor) << std::hex << dimmed;
    EXPECT_EQ(dimmed & 0xFFFF00FFu, 0xFF000000u); // the same green, darker
    EXPECT_GT((dimmed >> 8) & 0xFF, 0x40u);
    EXPECT_LT((dimmed >> 8) & 0xFF, 0xC0u);
    EXPECT_EQ(window.PixelAt({100, 60}), kPaneColor); // nothing moved yet
    EXPECT_EQ(window.Pane().GetHeight(), kPaneSize);

    window.Button({start.x, start.y + 30}, false);
    EXPECT_EQ(window.Pane().GetHeight(), 110);
    EXPECT_EQ(window.PixelAt(tracker), kPaneColor); // the pane, and no tracker left over it
    EXPECT_EQ(window.PixelAt({100, 150}), kRestColor);
}

// Off the band the controls there have their own cursors and clicks; a disabled layout's band
// is no handle.
TEST_F(SeparatorTest, OffTheBandOrDisabledTheLayoutLeavesTheMouseToItsChildren)
{
    {
        SeparatorWindow window(PaneMarkup(false, 6, L""));
        window.Move(window.BandCentre());
        EXPECT_EQ(platform::GetCursor(), platform::Cursor::SizeWE);
        window.Move({40, 100}); // the button inside
        EXPECT_EQ(platform::GetCursor(), platform::Cursor::Hand);
        window.Move(window.BandCentre());
        window.Move({150, 100}); // the rest
        EXPECT_EQ(platform::GetCursor(), platform::Cursor::Arrow);
    }
    {
        SeparatorWindow window(PaneMarkup(true, 6, L"sepimm=\"true\" enabled=\"false\""));
        const Point start = window.BandCentre();
        window.Move(start);
        EXPECT_EQ(platform::GetCursor(), platform::Cursor::Hand);
        window.Button(start, true);
        window.Move({start.x, start.y + 30});
        window.Button({start.x, start.y + 30}, false);
        EXPECT_EQ(window.Pane().GetHeight(), kPaneSize);
        EXPECT_EQ(window.Window().NotesOf(L"click").size(), 0u); // released off the button
        window.Button(start, true);
        window.Button(start, false);
        EXPECT_EQ(window.Window().NotesOf(L"click").size(), 1u);
    }
}

} // namespace
