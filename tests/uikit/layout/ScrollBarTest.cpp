/*
 * Checks which picture a vertical scroll bar draws on its track and thumb as the mouse moves over,
 * presses and leaves its parts. It renders a fixture window offscreen and reads single pixels. The
 * fixture writes one-colour PNGs into a temporary resource folder and builds the bar from a style
 * string. After each event, which is sent straight to the bar, it renders again so the pixels show
 * the new state.
 */
#include "uikit/layout/ScrollBar.h"
#include "support/RenderCheck.h"
#include "support/TestSupport.h"
#include "uikit/core/PaintManager.h"
#include "uikit/core/UiContext.h"
#include "uikit/layout/Container.h"
#include "uikit/resources/ResourceLocation.h"

#include <gtest/gtest.h>

using namespace uikit;

namespace {

// Each picture has its own colour, so one pixel tells which image was drawn there.
constexpr std::uint32_t kBk = 0xFF0000A0;
constexpr std::uint32_t kBkHot = 0xFF00A000;
constexpr std::uint32_t kBkPushed = 0xFFA00000;
constexpr std::uint32_t kRail = 0xFF00A0A0;
constexpr std::uint32_t kRailHot = 0xFFA0A000;
constexpr std::uint32_t kRailPushed = 0xFFA000A0;
constexpr std::uint32_t kBkImage = 0xFF404040;

// A 100x100 window whose vertical layout holds 180 pixels of children, so that its vertical bar
// (x 84 to 100) shows: buttons of 16 at both ends, the thumb from y 16 to 53, the empty track
// from 53 to 84. Every picture is one colour.
class ScrollBarTest : public ::testing::Test {
protected:
    ScrollBarTest()
    {
        // Image names in the bar's style are looked up under this folder.
        ResourceLocation::SetResourcePath(m_Dir.Path());
        for (const auto& [name, colour] : {std::pair{L"bk.png", kBk},
                                           {L"bkhot.png", kBkHot},
                                           {L"bkpushed.png", kBkPushed},
                                           {L"rail.png", kRail},
                                           {L"railhot.png", kRailHot},
                                           {L"railpushed.png", kRailPushed},
                                           {L"image.png", kBkImage}})
            test::WriteFile(m_Dir / name,
                            test::MakePng(4, 4, [c = colour](int, int) { return c; }));
    }

    // `style` is the bar's attribute list with its values in single quotes.
    ScrollBar& Build(std::wstring style)
    {
        // The style goes inside a double-quoted attribute, so each single quote becomes &quot;.
        // Searching resumes at the replacement, which holds no quote.
        for (std::size_t at = style.find(L'\''); at != std::wstring::npos;
             at = style.find(L'\'', at))
            style.replace(at, 1, L"&quot;");
        EXPECT_TRUE(test::AttachMarkup(
            m_Manager, L"<Window><VerticalLayout name=\"list\" vscrollbarstyle=\"" + style +
                           L"\"><Control height=\"60\"/><Control height=\"60\"/><Control "
                           L"height=\"60\"/></VerticalLayout></Window>"));
        Paint();
        auto* list = static_cast<Container*>(m_Manager.FindControl(L"list"));
        ScrollBar* bar = list->GetVerticalScrollBar();
        EXPECT_TRUE(bar != nullptr && bar->IsVisible());
        // Every build must give this thumb rectangle, or the fixed probe points would miss their
        // parts.
        EXPECT_EQ(bar->GetThumbRect(), (Rect{84, 16, 100, 53}));
        return *bar;
    }
    void Paint() { m_Manager.Render({100, 100}, {0, 0, 100, 100}); }
    void Send(ScrollBar& bar, int type, Point at)
    {
        UiEvent event;
        event.type = type;
        event.sender = &bar;
        event.mouse = at;
        bar.Event(event);
        Paint();
    }
    std::uint32_t Pixel(Point at)
    {
        return test::StraightPixel(*m_Manager.GetOffscreen(), at.x, at.y);
    }

    // x 92 lies inside the bar's 84 to 100. y 30 is on the thumb (16 to 53) and y 70 on the empty
    // track (53 to 84).
    static constexpr Point kOnThumb{92, 30};
    static constexpr Point kOnTrack{92, 70};

    test::TempDir m_Dir;
    // Constructed after m_Dir and before the constructor body, so the resource path set there
    // belongs to this context; the manager after it is made in this context.
    UiContext m_Context;
    PaintManager m_Manager;
};

TEST_F(ScrollBarTest, TheBackgroundFollowsAnyPartAndTheGripFollowsTheThumb)
{
    ScrollBar& bar =
        Build(L"bknormalimage='bk.png' bkhotimage='bkhot.png' bkpushedimage='bkpushed.png' "
              L"railnormalimage='rail.png' railhotimage='railhot.png' "
              L"railpushedimage='railpushed.png'");
    struct Step {
        const char* what;
        int event;
        Point at;
        std::uint32_t track; // the background, seen on the empty track
        std::uint32_t grip;  // the rail images, drawn over the thumb
    };
    // An event of 0 sends nothing and checks the first drawing. The background follows whichever
    // part is hot or pressed; the grip changes only for the thumb.
    const Step steps[] = {
        {"at rest", 0, {}, kBk, kRail},
        {"over the empty track", kEventMouseMove, kOnTrack, kBkHot, kRail},
        {"over the thumb", kEventMouseMove, kOnThumb, kBkHot, kRailHot},
        {"pressing the thumb", kEventButtonDown, kOnThumb, kBkPushed, kRailPushed},
        {"let go", kEventButtonUp, kOnThumb, kBkHot, kRailHot},
        {"over a button", kEventMouseMove, {92, 5}, kBkHot, kRail},
        {"gone", kEventMouseLeave, {}, kBk, kRail},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.event != 0)
            Send(bar, step.event, step.at);
        EXPECT_EQ(Pixel(kOnTrack), step.track);
        EXPECT_EQ(Pixel(kOnThumb), step.grip);
    }
    test::DumpIfFailed(*m_Manager.GetOffscreen(), "bar");
}

TEST_F(ScrollBarTest, AStyleCanGiveTheBarABackgroundImage)
{
    // No state images are given, so the track shows bkimage wherever no part covers it, while
    // thumbcolor paints the thumb white.
    Build(L"bkimage='image.png' thumbcolor='#FFFFFFFF'");
    EXPECT_EQ(Pixel(kOnTrack), kBkImage);
    EXPECT_EQ(Pixel(kOnThumb), 0xFFFFFFFFu) << "the parts go over it";
    test::DumpIfFailed(*m_Manager.GetOffscreen(), "bar");
}

} // namespace
