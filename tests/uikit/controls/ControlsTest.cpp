/*
 * Tests the uikit controls without a window on screen. Each fixture test builds a window from
 * markup into a PaintManager, renders it into the manager's offscreen bitmap, then checks pixels,
 * sizes, states and notifications. Recorder is registered as a notifier and turns each
 * notification into a "type:sender:wParam" string, so a whole sequence is compared in one
 * EXPECT_EQ. Build clears those strings after the first paint, so a test sees only what its own
 * events cause. Send hands a UiEvent straight to a control's Event, bypassing the manager's hit
 * testing. Tests that need no layout construct a control directly and query it.
 */
#include "platform/FileSystem.h"
#include "support/RenderCheck.h"
#include "support/TestSupport.h"
#include "uikit/controls/ActiveX.h"
#include "uikit/controls/Button.h"
#include "uikit/controls/Label.h"
#include "uikit/controls/Option.h"
#include "uikit/controls/Progress.h"
#include "uikit/controls/Slider.h"
#include "uikit/controls/Text.h"
#include "uikit/core/PaintManager.h"
#include "uikit/core/UiContext.h"
#include "uikit/resources/ResourceLocation.h"

#ifdef _WIN32
#include "platform/ScopedWebOpener.h"
#endif

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace uikit;

namespace {

// Records notifications in arrival order. A notification without a sender gives an empty name, so
// the text reads like "mouseenter::0".
class Recorder : public NotifyListener {
public:
    void Notify(Notification& n) override
    {
        // The wParam is appended as a decimal number; for example, a click on the second link of
        // Text "t" gives "link:t:1".
        seen.push_back(n.type + L":" + (n.sender ? n.sender->GetName() : L"") + L":" +
                       std::to_wstring(n.wParam));
    }
    std::vector<std::wstring> seen;
};

// Controls of markup in a window-less manager, laid out and painted into its bitmap.
class ControlsTest : public ::testing::Test {
protected:
    // The size is the area laid out and painted; it defaults to 200 by 100. Tests read positions
    // and pixels against it. A failing ASSERT here returns only from Build, not from the calling
    // test.
    void Build(const std::wstring& markup, Size size = {200, 100})
    {
        ASSERT_TRUE(test::AttachMarkup(m_Manager, markup));
        // The recorder is added before the first paint, so notifications raised while laying out
        // reach it. Those notifications are then dropped below.
        m_Manager.AddNotifier(&m_Recorder);
        m_Size = size;
        // The first paint lays the controls out, so GetPos, GetLinkRect and Pixel have values once
        // Build returns.
        Paint();
        m_Recorder.seen.clear();
    }
    // Renders the whole m_Size area again. Tests call this after changing state, because the
    // offscreen bitmap keeps the last picture until then.
    void Paint() { m_Manager.Render(m_Size, {0, 0, m_Size.cx, m_Size.cy}); }
    template <class T>
    T& Get(const wchar_t* name)
    {
        // The static_cast below is unchecked, so T must be the real class of the named control.
        Control* control = m_Manager.FindControl(name);
        EXPECT_NE(control, nullptr);
        return *static_cast<T*>(control);
    }
    std::uint32_t Pixel(int x, int y)
    {
        // The result compares directly with the tests' 0xAARRGGBB literals; for example, red
        // markup "#FFFF0000" reads back as 0xFFFF0000.
        return test::StraightPixel(*m_Manager.GetOffscreen(), x, y);
    }
    void Send(Control& control, int type, Point at)
    {
        // Only the type, sender and mouse point are set; every other field keeps its default, so
        // keys and wParam are zero.
        UiEvent event;
        event.type = type;
        event.sender = &control;
        event.mouse = at;
        control.Event(event);
    }

    // Members are constructed in declaration order, so the context exists before the manager and
    // outlives it on destruction.
    UiContext m_Context;
    PaintManager m_Manager;
    Recorder m_Recorder;
    Size m_Size;
};

TEST_F(ControlsTest, AlignWordsSetTheTextStyleTheLastFoundWins)
{
    // Only the horizontal bits are compared, so vertical and single-line flags set by default do
    // not affect the result.
    struct Case {
        const wchar_t* align;
        unsigned horizontal;
    } cases[] = {
        {L"left", platform::kTextLeft},          {L"center", platform::kTextCenter},
        {L"right", platform::kTextRight},        {L"center right", platform::kTextRight},
        {L"right center", platform::kTextRight}, // the words are looked for in a fixed order
        {L"middle", platform::kTextCenter},      // none of them: unchanged (a button centres)
    };
    // A fresh Button for each case, so an alignment from one case never carries into the next.
    for (const Case& c : cases) {
        Button button;
        button.SetAttribute(L"align", c.align);
        // The mask keeps center and right only, so left alignment is the value 0 for "left".
        EXPECT_EQ(button.GetTextStyle() & (platform::kTextCenter | platform::kTextRight),
                  c.horizontal)
            << test::Utf8(c.align);
    }
    Label label;
    // Setting "bottom" must also clear the vertical-centre bit, since both bits are checked
    // together.
    label.SetAttribute(L"valign", L"bottom");
    EXPECT_EQ(label.GetTextStyle() & (platform::kTextVCenter | platform::kTextBottom),
              platform::kTextBottom);
    // "multiline" swaps single-line for word breaking; both bits are checked to prove the
    // single-line bit is gone.
    label.SetAttribute(L"multiline", L"true");
    EXPECT_EQ(label.GetTextStyle() & (platform::kTextSingleLine | platform::kTextWordBreak),
              platform::kTextWordBreak);
}

TEST_F(ControlsTest, ASingleLineLabelEstimatesTheFontHeightPlusEight)
{
    // Three labels share one 16-point font: plain, padded and word-wrapped.
    Build(L"<Window><Font id=\"0\" name=\"DejaVu Sans\" size=\"16\"/><VerticalLayout>"
          L"<Label name=\"plain\" font=\"0\" text=\"Hello\"/>"
          L"<Label name=\"padded\" font=\"0\" text=\"Hello\" textpadding=\"3,4,5,6\"/>"
          L"<Label name=\"wrapped\" font=\"0\" multiline=\"true\" text=\"one two three four five "
          L"six seven\"/>"
          L"</VerticalLayout></Window>");
    // The expected heights come from the font's own metrics, so the test does not depend on the
    // font's exact pixel size.
    const int fontHeight = m_Manager.GetFontInfo(0).Metrics().height;
    const Size plain = Get<Label>(L"plain").EstimateSize({200, 100});
    EXPECT_EQ(plain.cy, fontHeight + 8);
    const Size padded = Get<Label>(L"padded").EstimateSize({200, 100});
    // The padding "3,4,5,6" adds its second and fourth values to the height: 4 + 6 = 10, giving
    // fontHeight + 8 + 10.
    EXPECT_EQ(padded.cy, fontHeight + 8 + 10);
    // The first and third padding values widen it: 3 + 5 = 8 pixels more than the plain label.
    EXPECT_EQ(padded.cx, plain.cx + 8);
    // Wrapped text grows taller as the width shrinks.
    Label& wrapped = Get<Label>(L"wrapped");
    // At 60 pixels the seven words need more lines than at 400, so the estimate is taller.
    EXPECT_GT(wrapped.EstimateSize({60, 100}).cy, wrapped.EstimateSize({400, 100}).cy);
}

TEST_F(ControlsTest, ButtonsFadeOnlyWithAFadeStep)
{
    // Two buttons differ only in "fadedelta"; the first has none.
    Build(L"<Window><VerticalLayout><Button name=\"still\" height=\"20\"/>"
          L"<Button name=\"fading\" height=\"20\" fadedelta=\"40\"/></VerticalLayout></Window>");
    for (const wchar_t* name : {L"still", L"fading"}) {
        Button& button = Get<Button>(name);
        // The point lies inside each button, since both are stacked at 20 pixels each.
        Send(button, kEventMouseEnter, {10, button.GetPos().top + 5});
        EXPECT_NE(button.GetState() & kStateHot, 0u);
        // A timer that runs already can't be set again.
        const bool fadeTimerRan = !m_Manager.SetTimer(&button, Button::kFadeTimer, 30);
        EXPECT_EQ(fadeTimerRan, button.GetFadeDelta() != 0) << test::Utf8(name);
    }
    // Each enter is told once, with wParam 0, in the order the buttons were entered.
    EXPECT_EQ(m_Recorder.seen,
              (std::vector<std::wstring>{L"mouseenter:still:0", L"mouseenter:fading:0"}));
}

TEST_F(ControlsTest, ProgressFillsInProportionClampedToItsRange)
{
    Progress progress;
    // The bar spans x 10 to 110, so 100 pixels wide and 12 high.
    progress.SetPos({10, 0, 110, 12});
    struct Case {
        int min, max, value;
        int width;
    } cases[] = {{0, 100, 40, 40}, {0, 100, 150, 100}, {0, 100, -3, 0}, {-100, 100, 0, 50}};
    for (const Case& c : cases) {
        progress.SetMinValue(c.min);
        progress.SetMaxValue(c.max);
        progress.SetValue(c.value);
        EXPECT_EQ(progress.ForeRect().Width(), c.width)
            << c.min << ".." << c.max << " at " << c.value;
    }
    // An empty range grows by one when drawn.
    progress.SetMinValue(5);
    // With min = max = 5, drawing widens the range to 5..6, so value 5 fills (5 − 5) / 1 =
    // nothing.
    progress.SetMaxValue(5);
    progress.SetValue(5);
    EXPECT_EQ(progress.ForeRect().Width(), 0);
    EXPECT_EQ(progress.GetMaxValue(), 6);
    // Upright, the fill grows up from the bottom. Range 0..4 at value 1 fills 12 × 1 / 4 = 3 rows,
    // the bottom three, 9 to 12.
    progress.SetHorizontal(false);
    progress.SetMinValue(0);
    progress.SetMaxValue(4);
    progress.SetValue(1);
    EXPECT_EQ(progress.ForeRect(), (Rect{10, 9, 110, 12}));
}

TEST_F(ControlsTest, BordersAreOneRectangleOrTheirOwnSides)
{
    // Controls stack at 20 pixels each across the full 200-pixel width: "all" covers rows 0–19 and
    // "sides" rows 20–39.
    Build(
        L"<Window><VerticalLayout bkcolor=\"#FFFFFFFF\">"
        L"<Control name=\"all\" height=\"20\" bordersize=\"2\" bordercolor=\"#FFFF0000\"/>"
        L"<Control name=\"sides\" height=\"20\" bordersize=\"1,0,0,1\" bordercolor=\"#FF0000FF\"/>"
        L"<Control name=\"hidden\" height=\"20\" visible=\"false\" bkcolor=\"#FF00FF00\"/>"
        L"<Control name=\"custom\" height=\"20\" glow=\"very\"/>"
        L"</VerticalLayout></Window>");
    const std::uint32_t white = 0xFFFFFFFF;
    // A 2-pixel border covers columns 0 and 1; column 2 is already the white background.
    EXPECT_EQ(Pixel(0, 10), 0xFFFF0000u);
    EXPECT_EQ(Pixel(1, 10), 0xFFFF0000u);
    EXPECT_EQ(Pixel(2, 10), white);
    EXPECT_EQ(Pixel(100, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(199, 10), 0xFFFF0000u);
    // "1,0,0,1" draws only the left and bottom sides of "sides", as the four checks show.
    EXPECT_EQ(Pixel(0, 30), 0xFF0000FFu);   // left side
    EXPECT_EQ(Pixel(100, 39), 0xFF0000FFu); // bottom side
    EXPECT_EQ(Pixel(100, 20), white);       // no top
    EXPECT_EQ(Pixel(199, 30), white);       // no right
    // The invisible control takes no room and draws nothing.
    EXPECT_EQ(Get<Control>(L"custom").GetPos().top, 40);
    EXPECT_EQ(Pixel(100, 45), white);
    // An attribute the control doesn't know is kept as a custom attribute, readable by name.
    EXPECT_EQ(*Get<Control>(L"custom").GetCustomAttribute(L"glow"), L"very");
    test::DumpIfFailed(*m_Manager.GetOffscreen(), "borders");
}

TEST_F(ControlsTest, ARoundBorderClipsAllTheControlPaintsButNotItsChildren)
{
    test::TempDir dir;
    // Pointing the resource path at the temporary directory lets "red.png" in the markup resolve
    // to the file written below.
    ResourceLocation::SetResourcePath(dir.Path());
    // A 2×2 image that is red in every pixel, stretched to fill the third column.
    test::WriteFile(dir / L"red.png", test::MakePng(2, 2, [](int, int) { return 0xFFFF0000; }));
    // Five columns of 40 by 100 on white; the corner ellipses are 20 by 20.
    Build(L"<Window><HorizontalLayout bkcolor=\"#FFFFFFFF\">"
          L"<Control width=\"40\" borderround=\"20,20\" bkcolor=\"#FFFF0000\" bordersize=\"2\" "
          L"bordercolor=\"#FF0000FF\"/>"
          L"<Control width=\"40\" borderround=\"20,20\" bkcolor=\"#FFFF0000\" "
          L"bkcolor2=\"#FFFF0000\"/>"
          L"<Control width=\"40\" borderround=\"20,20\" bkimage=\"red.png\"/>"
          L"<Control width=\"40\" bkcolor=\"#FFFF0000\"/>"
          L"<VerticalLayout width=\"40\" borderround=\"20,20\" bkcolor=\"#FF00FF00\">"
          L"<Control height=\"20\" bkcolor=\"#FF0000FF\"/></VerticalLayout>"
          L"</HorizontalLayout></Window>");
    const std::uint32_t white = 0xFFFFFFFF;
    const std::uint32_t red = 0xFFFF0000;
    const std::uint32_t blue = 0xFF0000FF;
    // Colour (with a border), gradient and image: corners of the parent, filled inside.
    for (int left : {0, 40, 80}) {
        // Columns start at x 0, 40 and 80. The corner pixels and the bottom-right corner lie
        // outside the 20 by 20 corner ellipse, so they stay white; the centre is filled red.
        EXPECT_EQ(Pixel(left, 0), white) << left;
        EXPECT_EQ(Pixel(left + 1, 1), white) << left;
        EXPECT_EQ(Pixel(left + 39, 99), white) << left;
        EXPECT_EQ(Pixel(left + 20, 50), red) << left;
    }
    // The first column's blue 2-pixel border runs along its straight left, top, right and bottom
    // edges.
    EXPECT_EQ(Pixel(0, 50), blue) << "the border is drawn along its straight sides";
    EXPECT_EQ(Pixel(20, 1), blue);
    EXPECT_EQ(Pixel(39, 50), blue);
    EXPECT_EQ(Pixel(20, 98), blue);
    int curved = 0; // the border along its corner, antialiased
    // Along the diagonal of the top-left corner, at least one pixel must lie within 120 of blue.
    // The exact pixel varies with antialiasing.
    for (int i = 0; i < 10; ++i)
        curved += test::ColorsNear(Pixel(i, i), blue, 120);
    EXPECT_GE(curved, 1);
    EXPECT_EQ(Pixel(120, 0), red) << "a square control paints its corners as ever";
    // A rounded container cuts its own background; a child in its corner keeps its corner.
    EXPECT_EQ(Pixel(160, 0), blue);
    // The container's own bottom-left corner is cut away, so the white behind it shows.
    EXPECT_EQ(Pixel(160, 99), white);
    EXPECT_EQ(Pixel(180, 60), 0xFF00FF00u);
    test::DumpIfFailed(*m_Manager.GetOffscreen(), "round");
}

TEST_F(ControlsTest, GradientsAndTheHslFlag)
{
    // "g" runs from black at the top to white at the bottom over its 40 rows; "hsl" is red and
    // asks for the HSL adjustment.
    Build(L"<Window><VerticalLayout><Control name=\"g\" height=\"40\" bkcolor=\"#FF000000\" "
          L"bkcolor2=\"#FFFFFFFF\"/>"
          L"<Control name=\"hsl\" height=\"20\" bkcolor=\"#FFFF0000\" "
          L"colorhsl=\"true\"/></VerticalLayout></Window>");
    // The low byte is one colour channel; it is near 0 at the top of the gradient and near 0xFF at
    // the bottom.
    EXPECT_LT(Pixel(10, 1) & 0xFF, 0x20u);
    EXPECT_GT(Pixel(10, 38) & 0xFF, 0xE0u);
    // Before any HSL setting, the red control paints its colour exactly.
    EXPECT_EQ(Pixel(10, 50), 0xFFFF0000u);
    // A static call: the setting is not tied to m_Manager, and this test does not turn it off
    // again.
    PaintManager::SetHsl(true, 300, 100, 100); // hue turned by 120 degrees: red becomes green
    Paint();
    EXPECT_TRUE(test::ColorsNear(Pixel(10, 50), 0xFF00FF00, 3)) << std::hex << Pixel(10, 50);
    EXPECT_LT(Pixel(10, 1) & 0xFF, 0x20u); // only controls that ask for it
}

TEST_F(ControlsTest, TextEffectsDrawTheOutlineAndTheFillGradient)
{
    // Both labels draw "HHHH" in a bold 40-point font at 60 rows each. Only the top one enables
    // the effect and the red stroke, with a blue-to-green fill.
    Build(L"<Window><Font id=\"0\" name=\"DejaVu Sans\" size=\"40\" bold=\"true\"/><VerticalLayout "
          L"bkcolor=\"#FFFFFFFF\">"
          L"<Label name=\"fx\" height=\"60\" font=\"0\" text=\"HHHH\" enabledeffect=\"true\" "
          L"enabledstroke=\"true\" "
          L"strokecolor=\"#FFFF0000\" textcolor=\"#FF0000FF\" textcolor1=\"#FF00FF00\"/>"
          L"<Label name=\"plain\" height=\"60\" font=\"0\" text=\"HHHH\" textcolor=\"#FF0000FF\"/>"
          L"</VerticalLayout></Window>",
          {200, 120});
    int red = 0;
    int blue = 0;
    int green = 0;
    // Counts pixels of the top label near each colour. Red uses a tighter tolerance (40) than blue
    // and green (60).
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 200; ++x) {
            const std::uint32_t p = Pixel(x, y);
            red += test::ColorsNear(p, 0xFFFF0000, 40);
            blue += test::ColorsNear(p, 0xFF0000FF, 60);
            green += test::ColorsNear(p, 0xFF00FF00, 60);
        }
    }
    EXPECT_GT(red, 20);   // the outline
    EXPECT_GT(blue, 20);  // the fill where the gradient starts
    EXPECT_GT(green, 20); // and where it ends
    int plainRed = 0;
    // The plain label occupies rows 60–119. No red there shows the outline comes only from the
    // effect attributes.
    for (int y = 60; y < 120; ++y)
        for (int x = 0; x < 200; ++x)
            plainRed += test::ColorsNear(Pixel(x, y), 0xFFFF0000, 40);
    EXPECT_EQ(plainRed, 0);
    test::DumpIfFailed(*m_Manager.GetOffscreen(), "effects");
}

TEST_F(ControlsTest, ClickingALinkOfATextSendsItsIndex)
{
    // With "showhtml", each {a ...}...{/a} pair becomes a link, numbered from 0 in text order.
    Build(L"<Window><VerticalLayout><Text name=\"t\" height=\"40\" showhtml=\"true\" "
          L"text=\"{a one}first{/a} and {a two}second{/a}\"/></VerticalLayout></Window>",
          {400, 60});
    Text& text = Get<Text>(L"t");
    ASSERT_EQ(text.GetLinkCount(), 2);
    const Rect second = text.GetLinkRect(1);
    // The centre of the second link's rectangle, so the press and release both land on it.
    const Point at{(second.left + second.right) / 2, (second.top + second.bottom) / 2};
    Send(text, kEventButtonDown, at);
    Send(text, kEventButtonUp, at);
    // A release at (1, 55) falls below the 40-pixel Text and on no link, so it adds nothing.
    Send(text, kEventButtonUp, {1, 55}); // not on a link
    // Only one notification results, and its wParam is the link index, 1.
    EXPECT_EQ(m_Recorder.seen, (std::vector<std::wstring>{L"link:t:1"}));
}

TEST_F(ControlsTest, TheLinkUnderTheMouseTakesTheHoverColourOnEveryLineItCovers)
{
    // A 70-pixel width forces "first link words" to wrap. That gives three link rectangles: 0 and
    // 1 for the first link and 2 for "second".
    Build(L"<Window><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>"
          L"<VerticalLayout bkcolor=\"#FFFFFFFF\">"
          L"<Text name=\"t\" width=\"70\" height=\"80\" showhtml=\"true\" menu=\"true\" "
          L"text=\"{a one}first link words{/a} and {a two}second{/a}\"/>"
          L"<Label name=\"l\" height=\"20\" showhtml=\"true\" text=\"see {a}here{/a}\"/>"
          L"</VerticalLayout></Window>",
          {200, 100});
    const std::uint32_t blue = 0xFF0000FF;
    const std::uint32_t red = 0xFFFF0000;
    // What "linkfontcolor" and "linkhoverfontcolor" of a window set.
    m_Manager.SetDefaultLinkFontColor(blue);
    m_Manager.SetDefaultLinkHoverFontColor(red);
    Paint();
    Text& text = Get<Text>(L"t");
    Label& label = Get<Label>(L"l");
    ASSERT_EQ(text.GetLinkCount(), 3) << "the first link takes two lines";
    ASSERT_EQ(label.GetLinkCount(), 1);
    // Pixels of a colour in a link's rectangle.
    const auto count = [&](const Rect& r, std::uint32_t color) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += test::ColorsNear(Pixel(x, y), color, 0x50);
        return n;
    };
    const auto middle = [](const Rect& r) {
        return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(count(text.GetLinkRect(i), red), 0) << i;

    // Over the second line of the first link: both its lines change, the other link does not.
    Send(text, kEventMouseEnter, middle(text.GetLinkRect(1)));
    // Enter alone is not relied on for Text; the move puts the mouse over rectangle 1, the first
    // link's second line.
    Send(text, kEventMouseMove, middle(text.GetLinkRect(1)));
    Paint();
    // Hover applies to the whole link, so both of its rectangles turn red and keep no blue.
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(count(text.GetLinkRect(i), red), 0) << i;
        EXPECT_EQ(count(text.GetLinkRect(i), blue), 0) << i;
    }
    EXPECT_EQ(count(text.GetLinkRect(2), red), 0);
    EXPECT_GT(count(text.GetLinkRect(2), blue), 0);
    Send(text, kEventMouseLeave, {0, 0});
    Paint();
    EXPECT_EQ(count(text.GetLinkRect(0), red), 0) << "the mouse went";

    // A label's links hover alike.
    const Rect here = label.GetLinkRect(0);
    // Unlike the Text above, the label is given only an enter, and that is enough for its link to
    // hover.
    Send(label, kEventMouseEnter, middle(here));
    Paint();
    EXPECT_GT(count(here, red), 0);

    // A text with "menu" tells of the context menu.
    Send(text, kEventContextMenu, middle(text.GetLinkRect(0)));
    // This is the only notification since Build, so the hovering and leaving above told nothing.
    // The menu comes with wParam 0.
    EXPECT_EQ(m_Recorder.seen, (std::vector<std::wstring>{L"menu:t:0"}));
    test::DumpIfFailed(*m_Manager.GetOffscreen(), "link-hover");
}

TEST_F(ControlsTest, DisabledButtonsLoseTheirStateAndOptionsKeepTheirSelection)
{
    Build(L"<Window><VerticalLayout><Button name=\"b\" height=\"20\"/><Option name=\"o\" "
          L"height=\"20\" selected=\"true\"/>"
          L"</VerticalLayout></Window>");
    Button& button = Get<Button>(L"b");
    // Puts the button in the hot state, which disabling must clear.
    Send(button, kEventMouseEnter, {5, 5});
    button.SetEnabled(false);
    // Disabling clears every state bit of a button, hot included.
    EXPECT_EQ(button.GetState(), 0u);
    // A disabled button cannot be activated.
    EXPECT_FALSE(button.Activate());
    Option& option = Get<Option>(L"o");
    option.SetEnabled(false);
    // An option keeps exactly its selected bit when disabled, and still reports itself selected.
    EXPECT_EQ(option.GetState(), static_cast<unsigned>(kStateSelected));
    EXPECT_TRUE(option.IsSelected());
}

TEST_F(ControlsTest, ASliderFollowsMouseWheelAndKeysAndTellsOfTheChanges)
{
    // Tracks of 200 pixels (210 less the thumb) for values 0..100: two pixels a value.
    Build(L"<Window><VerticalLayout>"
          L"<Slider name=\"s\" height=\"20\" width=\"210\" thumbsize=\"10,10\" step=\"5\"/>"
          L"<Slider name=\"imm\" height=\"20\" width=\"210\" thumbsize=\"10,10\" imm=\"true\"/>"
          L"<Slider name=\"v\" height=\"50\" width=\"20\" hor=\"false\" thumbsize=\"10,10\"/>"
          L"</VerticalLayout></Window>",
          {220, 100});
    auto& slider = Get<Slider>(L"s");
    auto& immediate = Get<Slider>(L"imm");
    // At value 0 the 10×10 thumb sits at the left end, centred in the 20-pixel height: rows 5 to
    // 15.
    EXPECT_EQ(slider.GetThumbRect(), (Rect{0, 5, 10, 15}));

    // A press beside the thumb jumps there; dragging follows; one notification on release.
    Send(slider, kEventButtonDown, {105, 10});
    // The value is (x − 5) / 2, half the thumb width being 5. So x 105 gives (105 − 5) / 2 = 50.
    EXPECT_EQ(slider.GetValue(), 50);
    Send(slider, kEventMouseMove, {155, 10});
    // (400 − 5) / 2 would be 197; it is clamped to 100.
    Send(slider, kEventMouseMove, {400, 10}); // past the end: the maximum
    EXPECT_EQ(slider.GetValue(), 100);
    // Nothing is told while dragging a slider without "imm".
    EXPECT_TRUE(m_Recorder.seen.empty());
    Send(slider, kEventButtonUp, {156, 10});
    // (156 − 5) / 2 = 75.5 is rounded to 76.
    EXPECT_EQ(slider.GetValue(), 76);
    // The thumb's left edge is 76 × 2 = 152.
    EXPECT_EQ(slider.GetThumbRect(), (Rect{152, 5, 162, 15}));
    EXPECT_EQ(m_Recorder.seen, (std::vector<std::wstring>{L"valuechanged:s:0"}));

    // A drag that ends where it began tells nothing.
    m_Recorder.seen.clear();
    // Pressing at 157 gives (157 − 5) / 2 = 76 again. Moving away and releasing at 157 ends on the
    // starting value, so nothing is told.
    Send(slider, kEventButtonDown, {157, 10});
    Send(slider, kEventMouseMove, {20, 10});
    Send(slider, kEventButtonUp, {157, 10});
    EXPECT_TRUE(m_Recorder.seen.empty());

    // With "imm", every change while dragging is told.
    Send(immediate, kEventButtonDown, {25, 30});
    Send(immediate, kEventMouseMove, {45, 30});
    Send(immediate, kEventMouseMove, {45, 30});
    Send(immediate, kEventButtonUp, {45, 30});
    EXPECT_EQ(immediate.GetValue(), 20);
    EXPECT_EQ(m_Recorder.seen,
              (std::vector<std::wstring>{L"valuechanged:imm:0", L"valuechanged:imm:0"}));

    // Wheel and keys step by "step", stay within the range and tell only of changes.
    struct Step {
        int type;
        wchar_t key;
        std::uintptr_t wParam;
        int value;
    };
    // Starting from 76 with step 5: Right and Up add 5, Left and Down subtract 5. Wheel wParam 0
    // adds and 1 subtracts; End and Home jump to 100 and 0. At the ends a further step stays put:
    // Right at 100 and wheel down at 0.
    const Step steps[] = {
        {kEventKeyDown, platform::kVkRight, 0, 81},
        {kEventKeyDown, platform::kVkUp, 0, 86},
        {kEventKeyDown, platform::kVkLeft, 0, 81},
        {kEventKeyDown, platform::kVkDown, 0, 76},
        {kEventScrollWheel, 0, 0, 81},
        {kEventScrollWheel, 0, 1, 76},
        {kEventKeyDown, platform::kVkEnd, 0, 100},
        {kEventKeyDown, platform::kVkRight, 0, 100},
        {kEventKeyDown, platform::kVkHome, 0, 0},
        {kEventScrollWheel, 0, 1, 0},
    };
    m_Recorder.seen.clear();
    int changes = 0;
    int previous = slider.GetValue();
    for (const Step& step : steps) {
        UiEvent event;
        event.type = step.type;
        event.sender = &slider;
        event.key = step.key;
        event.wParam = step.wParam;
        event.mouse = {100, 10};
        slider.Event(event);
        EXPECT_EQ(slider.GetValue(), step.value);
        // Counts the steps that changed the value: eight of the ten here. It must equal the number
        // of notifications, one per change and none otherwise.
        changes += slider.GetValue() != previous;
        previous = slider.GetValue();
    }
    EXPECT_EQ(m_Recorder.seen.size(), static_cast<std::size_t>(changes));

    // Upright, the minimum is at the bottom.
    auto& upright = Get<Slider>(L"v");
    // Pressing near the top of an upright slider gives its maximum.
    Send(upright, kEventButtonDown, {5, upright.GetPos().top + 5});
    Send(upright, kEventButtonUp, {5, upright.GetPos().top + 5});
    EXPECT_EQ(upright.GetValue(), 100);
}

TEST_F(ControlsTest, ASliderOfNonsenseSettingsStaysUsable)
{
    // "s" has min above max, step 0 and a thumb larger than the control with a negative height.
    // "top" and "wide" sit at the very limits of int.
    Build(L"<Window><VerticalLayout><Slider name=\"s\" height=\"20\" width=\"100\" "
          L"min=\"10\" max=\"-5\" step=\"0\" thumbsize=\"500,-3\"/>"
          L"<Slider name=\"top\" height=\"20\" width=\"100\" min=\"2147483647\" "
          L"max=\"2147483647\" value=\"2147483647\"/>"
          L"<Slider name=\"wide\" height=\"20\" width=\"100\" min=\"-2147483648\" "
          L"max=\"2147483647\" step=\"2147483647\" value=\"2147483600\"/>"
          L"</VerticalLayout></Window>");
    auto& slider = Get<Slider>(L"s");
    // A step of 0 becomes 1, so keys and the wheel still move the value.
    EXPECT_EQ(slider.GetChangeStep(), 1);
    Send(slider, kEventButtonDown, {50, 10});
    Send(slider, kEventMouseMove, {90, 10});
    Send(slider, kEventButtonUp, {90, 10});
    // Only the range is checked here; the resulting value depends on how the reversed limits are
    // settled.
    EXPECT_GE(slider.GetValue(), slider.GetMinValue());
    EXPECT_LE(slider.GetValue(), slider.GetMaxValue());
    auto& wide = Get<Slider>(L"wide");
    UiEvent up;
    up.type = kEventKeyDown;
    up.key = platform::kVkRight;
    // The event has no sender or mouse point. Key handling reads only the key.
    wide.Event(up);
    // 2147483600 + 2147483647 would overflow int; the value instead stops at the maximum.
    EXPECT_EQ(wide.GetValue(), 2147483647) << "no wrap past the end of int";
    up.key = platform::kVkLeft;
    wide.Event(up);
    wide.Event(up);
    // From 2147483647 the first Left gives 0, and the second gives −2147483647, still above the
    // minimum −2147483648.
    EXPECT_EQ(wide.GetValue(), -2147483647);
    // An empty range at the very top of int grows downwards (no overflow).
    auto& top = Get<Slider>(L"top");
    // The range is only widened when drawn, hence the paint before reading it.
    Paint();
    EXPECT_EQ(top.GetMaxValue(), 2147483647);
    EXPECT_EQ(top.GetMinValue(), 2147483646);
    up.key = platform::kVkRight;
    top.Event(up);
    EXPECT_EQ(top.GetValue(), 2147483647);
}

TEST_F(ControlsTest, HostsDrawThemselvesLoadNothingAndTheBrowserOpensItsHomePageOnClick)
{
    // The desktop's opener is a stand-in that notes what it was asked.
    test::TempDir bin;
    const std::wstring opened = bin / L"opened";
#ifdef _WIN32
    // Records where the click's address would go, in the file "opened" inside the temporary
    // directory.
    const test::ScopedWebOpener opener(opened);
#else
    // No session bus, so no portal of the machine's own.
    const std::wstring script = bin / L"xdg-open";
    // The script writes the address to "opened.part" and then renames it to "opened".
    // waitForOpened tests only whether the file exists, so it never finds a half-written file.
    test::WriteFile(script, "#!/bin/sh\necho \"$1\" > '" + test::Utf8(opened) +
                                ".part'\n/usr/bin/mv '" + test::Utf8(opened) + ".part' '" +
                                test::Utf8(opened) + "'\n");
    // owner_all makes the script executable, which it must be to be run under the name xdg-open.
    std::filesystem::permissions(test::Utf8(script), std::filesystem::perms::owner_all);
    // With PATH set to the temporary directory alone, this script is the xdg-open that will be
    // found.
    test::ScopedEnv path(L"PATH", bin.Path());
    test::ScopedEnv bus(L"DBUS_SESSION_BUS_ADDRESS", std::nullopt);
#endif

    const std::wstring library = bin / L"evil.so";
    // A file that is not a shared library. The host is pointed at it to show that nothing is
    // loaded when it is painted.
    test::WriteFile(library, "not a library");
    Build(L"<Window><VerticalLayout>"
          L"<ActiveX name=\"x\" height=\"20\" bkcolor=\"#FF00FF00\" clsid=\"{8856F961-340A}\" "
          L"modulename=\"" +
              library +
              L"\" delaycreate=\"false\"/>"
              L"<WebBrowser name=\"web\" height=\"30\" homepage=\"https://example.invalid/help\" "
              L"autonavi=\"true\"/>"
              L"<WebBrowser name=\"file\" height=\"30\" homepage=\"file:///etc/passwd\" "
              L"autonavi=\"true\"/>"
              L"</VerticalLayout></Window>",
          {200, 100});
    auto& host = Get<ActiveX>(L"x");
    // The module name is stored exactly as given.
    EXPECT_EQ(host.GetModuleName(), library) << "kept";
    EXPECT_FALSE(host.IsDelayCreate());
    // The host paints its background colour across its 20 rows.
    EXPECT_EQ(Pixel(100, 10), 0xFF00FF00u) << "its background";
    // Nothing at all was told, no "showactivex" included.
    EXPECT_TRUE(m_Recorder.seen.empty()) << "no showactivex";

    // A picture made without a window on screen opens nothing, "autonavi" or not.
    const auto waitForOpened = [&] {
        // Polls every 10 ms for up to 20 seconds, since the opener may run in another process.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!test::Exists(opened) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    // A fixed 200 ms wait: anything that painting had started would have written the file by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(test::Exists(opened));

    auto& web = Get<WebBrowser>(L"web");
    const Rect link = web.GetLinkRect();
    ASSERT_FALSE(link.IsEmpty());
    // The link's top-left corner lies inside the browser control.
    EXPECT_TRUE(platform::Contains(web.GetPos(), {link.left, link.top}));
    Send(web, kEventButtonDown, {link.left + 2, link.top + 2});
    Send(web, kEventButtonUp, {link.left + 2, link.top + 2});
    waitForOpened();
    // echo appends a newline to the address.
    EXPECT_EQ(test::ReadFile(opened), "https://example.invalid/help\n");

    // Only web addresses are opened.
    platform::RemoveFile(opened);
    auto& file = Get<WebBrowser>(L"file");
    EXPECT_FALSE(file.OpenHomePage());
    const Rect fileLink = file.GetLinkRect();
    // A release alone, on the link, for the file address.
    Send(file, kEventButtonUp, {fileLink.left + 2, fileLink.top + 2});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(test::Exists(opened));
}

} // namespace
