/*
 * Tests drawing tagged text: each case draws markup onto a white 300x100 canvas with the fixture's
 * paint manager and font 1. It then checks the link rectangles and targets, the measured extent,
 * pixel colours and ink boxes, often against the width of the same string measured as plain text.
 * DrawHtml draws the text once to record links and once more with the calc-rect flag to get its
 * extent, so both results come from the same text and style. A last, table-driven test checks the
 * reader that strips tags down to the shown text and counts the links.
 */
#include "uikit/render/HtmlText.h"

#include "uikit/render/RenderFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace render_fixtures;

class HtmlTextTest : public TextTest {
protected:
    // What one DrawHtml call yields: the painted canvas, the rectangle the measuring pass settled
    // on, and one rectangle and target per recorded link, trimmed to the count the renderer
    // reported.
    struct Drawn {
        std::unique_ptr<platform::Bitmap> canvas;
        Rect extent;
        std::vector<Rect> linkRects;
        std::vector<std::wstring> linkTexts;
    };

    // linkCapacity sizes both link arrays and is passed as the in/out count. The renderer lowers
    // count to the links it recorded, and the vectors are shrunk to match. With the default of 8
    // and two links in the text, both vectors end with size 2.
    Drawn DrawHtml(std::wstring_view text, unsigned style = 0, Rect rect = {0, 0, 300, 100},
                   int linkCapacity = 8)
    {
        Drawn drawn;
        drawn.canvas = Canvas(300, 100, kWhite);
        drawn.linkRects.resize(linkCapacity);
        drawn.linkTexts.resize(linkCapacity);
        int count = linkCapacity;
        {
            platform::DrawContext dc(*drawn.canvas);
            // The drawing pass gets a copy, so whatever it does to its rectangle cannot change the
            // rectangle the measuring pass starts from.
            Rect area = rect;
            Renderer::DrawHtmlText(dc, m_Manager, area, text, 0xFF000000, drawn.linkRects.data(),
                                   drawn.linkTexts.data(), count, 1, style);
            drawn.extent = rect;
            // The measuring pass passes no link arrays; only extent takes its result.
            Renderer::DrawHtmlText(dc, m_Manager, drawn.extent, text, 0xFF000000, nullptr, nullptr,
                                   count, 1, style | platform::kTextCalcRect);
        }
        // After the shrink, size() is the link count that the tests compare.
        drawn.linkRects.resize(count);
        drawn.linkTexts.resize(count);
        return drawn;
    }

    // Matches exact straightened colours, so blended edge pixels of antialiased glyphs are not
    // counted; that is why most checks ask only for a lower bound.
    static int CountPixels(const platform::Bitmap& bitmap, std::uint32_t color)
    {
        int count = 0;
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x)
                count += test::StraightPixel(bitmap, x, y) == color;
        return count;
    }
};

TEST_F(HtmlTextTest, LinksAreRecordedWithTheirRectanglesAndTargets)
{
    const Drawn drawn = DrawHtml(L"Read the <a terms>licence</a> and <a>privacy notice</a>.");
    ASSERT_EQ(drawn.linkRects.size(), 2u);
    EXPECT_EQ(test::Utf8(drawn.linkTexts[0]), "terms");
    EXPECT_EQ(test::Utf8(drawn.linkTexts[1]), "privacy notice") << "no target: the shown text";
    // A left edge past 20 shows the first link rectangle starts after the words before it, not at
    // the area's left edge.
    EXPECT_GT(drawn.linkRects[0].left, 20);
    EXPECT_GT(drawn.linkRects[1].left, drawn.linkRects[0].right);
    // Both links fit on one line of the 300-wide area, so their tops match.
    EXPECT_EQ(drawn.linkRects[0].top, drawn.linkRects[1].top);
    // Links are drawn in the manager's link colour.
    const Rect ink = InkBox(*drawn.canvas, kWhite);
    EXPECT_FALSE(ink.IsEmpty());
    bool blue = false;
    // Stops at the first pixel inside the first link's rectangle that has the manager's link
    // colour.
    for (int x = drawn.linkRects[0].left; x < drawn.linkRects[0].right && !blue; ++x)
        for (int y = drawn.linkRects[0].top; y < drawn.linkRects[0].bottom && !blue; ++y)
            blue = test::StraightPixel(*drawn.canvas, x, y) == m_Manager.GetDefaultLinkFontColor();
    EXPECT_TRUE(blue);

    // A capacity of 1 makes count start at 1, so only one of the two links in the text comes back.
    EXPECT_EQ(DrawHtml(L"<a 1>one</a> <a 2>two</a>", 0, {0, 0, 300, 100}, 1).linkRects.size(), 1u)
        << "no more links than the caller has room for";
    // A link wrapped over two lines has a rectangle on each.
    const Drawn wrapped = DrawHtml(L"<a target>some words that wrap</a>", 0, {0, 0, 70, 100});
    ASSERT_GE(wrapped.linkRects.size(), 2u);
    EXPECT_GT(wrapped.linkRects[1].top, wrapped.linkRects[0].top);
    // Every piece of a wrapped link carries the same target, here the explicit one.
    EXPECT_EQ(test::Utf8(wrapped.linkTexts[1]), "target");
}

TEST_F(HtmlTextTest, TagsChangeTheLookOfTheirRuns)
{
    // The untagged single-line width is the baseline that each tagged variant is compared to.
    const int plain = DrawHtml(L"Tovanel", platform::kTextSingleLine).extent.Width();
    EXPECT_GT(DrawHtml(L"<b>Tovanel</b>", platform::kTextSingleLine).extent.Width(), plain);
    // Braces work as tag delimiters too; a 24-point font has to widen the 16-point word by more
    // than half.
    EXPECT_GT(DrawHtml(L"{f Sans 24}Tovanel{/f}", platform::kTextSingleLine).extent.Width(),
              plain * 3 / 2);
    EXPECT_EQ(DrawHtml(L"<b>Tove</b>nel", platform::kTextSingleLine).extent.Width(),
              DrawHtml(L"<b>Tove</b><b></b>nel", platform::kTextSingleLine).extent.Width())
        << "end tags pop what they opened";

    // Green has to show in the tagged word and black in " setup" after it.
    const Drawn green = DrawHtml(L"<c #00FF00>Tovanel</c> setup");
    EXPECT_GT(CountPixels(*green.canvas, kGreen), 5);
    EXPECT_GT(CountPixels(*green.canvas, 0xFF000000), 5) << "the colour ends with its tag";

    const Drawn selected = DrawHtml(L"<s>Tovanel</s>");
    // The selected background is painted behind the run; more than 50 pixels means a filled area,
    // not stray edge pixels.
    EXPECT_GT(CountPixels(*selected.canvas, m_Manager.GetDefaultSelectedBkColor()), 50);

    const Drawn image = DrawHtml(L"A<i file='red.png'>B");
    // red.png is the fixture's all-red 2x2 image, so exactly 4 red pixels means it was drawn
    // unscaled and unblended.
    EXPECT_EQ(CountPixels(*image.canvas, kRed), 4) << "the 2x2 image at its own size";
    EXPECT_GT(DrawHtml(L"<i>Tovanel</i>").extent.Width(), 0) << "without arguments: italic";

    const int oneLine = DrawHtml(L"Tovanel").extent.Height();
    EXPECT_GE(DrawHtml(L"Tove<n>nel").extent.Height(), 2 * oneLine);
    EXPECT_GE(DrawHtml(L"Tove\nnel").extent.Height(), 2 * oneLine);
    EXPECT_GT(DrawHtml(L"Tove<p>nel</p>").extent.Height(), 2 * oneLine) << "with a gap";
    // <x 40> adds 40 pixels of horizontal space, so the width grows by exactly that: a plain width
    // of 60 becomes 100.
    EXPECT_EQ(DrawHtml(L"<x 40>Tovanel").extent.Width(), plain + 40);
    // <y 20> moves the run down, so no ink may appear above row 20.
    const Rect lowered = InkBox(*DrawHtml(L"<y 20>Tovanel</y>").canvas, kWhite);
    EXPECT_GE(lowered.top, 20);
}

TEST_F(HtmlTextTest, RawTextAndWhatIsNotATagAreShownAsTheyStand)
{
    // width goes through the tag parser, while plainWidth measures the same string as ordinary
    // characters with font 1; equal results show the markup was kept as text.
    const auto width = [this](std::wstring_view text) {
        return DrawHtml(text, platform::kTextSingleLine).extent.Width();
    };
    const auto plainWidth = [this](std::wstring_view text) {
        return platform::MeasureTextLine(*m_Manager.GetFont(1), text).width;
    };
    // <r> shows its contents raw, so the inner bold pair is measured as characters.
    EXPECT_EQ(width(L"<r><b>bold?</b></r>"), plainWidth(L"<b>bold?</b>"));
    EXPECT_EQ(width(L"a <B> c"), plainWidth(L"a <B> c")) << "upper case is not a tag";
    EXPECT_EQ(width(L"1 <bb> 2"), plainWidth(L"1 <bb> 2")) << "one letter only";
    EXPECT_EQ(width(L"x < y"), plainWidth(L"x < y"));
    EXPECT_EQ(width(L"open <b"), plainWidth(L"open <b")) << "an unclosed tag is text";
    // The token is registered globally; %{5} has to measure like the bold markup rather than like
    // the raw characters "<b>Setup</b>".
    PaintManager::AddMultiLanguageString(5, L"<b>Setup</b>");
    EXPECT_EQ(width(L"%{5}"), width(L"<b>Setup</b>")) << "tokens are replaced before the tags";
}

TEST_F(HtmlTextTest, WrappedTextStaysInsideItsRectangle)
{
    // Centred, word-broken text in a 100-wide rectangle starting at x=10 includes a word too long
    // for it; the ink has to stay between 10 and 110, and the text has to take at least three
    // lines.
    const Drawn drawn = DrawHtml(L"Downloading the package \u4E0B\u8F7D\u4E2D\u4E0B\u8F7D\u4E2D "
                                 L"Averyveryverylongwordthatcannotfit",
                                 platform::kTextCenter, {10, 0, 110, 100});
    const Rect ink = InkBox(*drawn.canvas, kWhite);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 110);
    EXPECT_GE(drawn.extent.Height(), 3 * DrawHtml(L"Tovanel").extent.Height());
    test::DumpIfFailed(*drawn.canvas, "actual");

    // Single-line text does not wrap and sits in the middle when asked.
    const Drawn single = DrawHtml(
        L"Tovanel setup", platform::kTextSingleLine | platform::kTextVCenter, {0, 0, 300, 100});
    const Rect middle = InkBox(*single.canvas, kWhite);
    // The centre of the ink has to lie within 5 pixels of row 50, the middle of the 100-high area.
    EXPECT_NEAR((middle.top + middle.bottom) / 2, 50, 5);
}

TEST(HtmlPlainTextTest, AReaderGetsTheShownTextWithoutTagsAndKnowsItsLinks)
{
    // Each case gives the tagged input, the expected shown text, the number of links and whether
    // the text holds nothing but links. Blanks around a link still count as only links.
    struct Case {
        const wchar_t* tagged;
        const wchar_t* text;
        int links;
        bool onlyLinks;
    } cases[] = {
        {L"plain words", L"plain words", 0, false},
        {L"{b}Bold{/b} <c #FF0000FF>blue</c> <f Sans 14 bold>big</f>", L"Bold blue big", 0, false},
        {L"line<n>next{n}{n}third", L"line\nnext\n\nthird", 0, false},
        {L"carriage\r\nreturn", L"carriage\nreturn", 0, false},
        // A paragraph starts a line, but the text neither starts nor ends with its break.
        {L"<p>One</p><p 10>Two</p>", L"One\nTwo", 0, false},
        {L"see <i file='x.png'>here <x 10>and<y 4>there</y>", L"see here andthere", 0, false},
        {L"<r><b>as {i}written</r>", L"<b>as {i}written", 0, false},
        {L"1 < 2 {x <B> <bb> open <b", L"1 < 2 {x <B> <bb> open <b", 0, false},
        {L"<a>Only a link</a>", L"Only a link", 1, true},
        {L" <a target>Link</a> ", L" Link ", 1, true}, // blanks around it
        {L"Read <a>this</a>", L"Read this", 1, false},
        {L"<a>one</a>{n}<a two>two</a>", L"one\ntwo", 2, true},
    };
    for (const Case& c : cases) {
        // Labels any failure with the tagged input converted to UTF-8.
        SCOPED_TRACE(test::Utf8(c.tagged));
        const HtmlPlainText plain = ReadHtmlPlainText(c.tagged);
        EXPECT_EQ(test::Utf8(plain.text), test::Utf8(c.text));
        EXPECT_EQ(plain.links, c.links);
        EXPECT_EQ(plain.onlyLinks, c.onlyLinks);
    }
}

} // namespace
