/*
 * Tests the renderer's drawing primitives on fixture canvases: image descriptions through
 * DrawImageString, image loading and its alpha flag, reparsing after a change of description,
 * solid colours and gradients, pens for lines and borders, round clips and their nesting, and text
 * drawing, measuring, clustering and language tokens. Most tests fill a canvas, draw into it
 * through a DrawContext closed in its own scope, and then compare straightened pixels, ink boxes,
 * measured widths or reference images. The fixtures supply colour-coded PNGs in a temporary
 * resource folder, one embedded PNG with id 101, and font 1.
 */
#include "uikit/render/Renderer.h"

#include "platform/TextLayout.h"
#include "uikit/render/RenderFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace render_fixtures;

TEST_F(RendererTest, ImageDescriptionsDrawTheirPartsWhereTheyBelong)
{
    // paint defaults to a rectangle covering every item except the one at x=200; only the last
    // case narrows it. In the tiling case, the 4x4 tile repeats at x 0, 4 and 8 and at y 0 and 4
    // in a 10x6 item. So (4,3) and (8,5) fall on a tile's red column, (9,4) on a green first row,
    // and the last tiles are cut to 2x2.
    struct Case {
        const char* name;
        const wchar_t* description;
        Rect item;
        std::uint32_t background;
        bool drawn;
        std::vector<PixelCheck> checks;
        Rect paint = {0, 0, 150, 80};
    };
    // nine.png is made of 4x4 parts. With corners of 4, a 100x30 item keeps its corners at x 0-3
    // and 96-99 and at y 0-3 and 26-29, while the edges and centre stretch over x 4-95 and y 4-25.
    // The checks sit on both sides of each boundary to catch bleeding. In the dest case, the item
    // starts at 20, so the offset of 10 puts the image at 30, and it is capped at the item's last
    // pixel, 119,69.
    const Case cases[] = {
        {"corners keep their size, edges and centre stretch without bleeding",
         L"file='nine.png' corner='4,4,4,4'",
         {0, 0, 100, 30},
         kWhite,
         true,
         {{0, 0, kRed},
          {3, 3, kRed},
          {96, 0, kGreen},
          {99, 3, kGreen},
          {0, 26, kBlue},
          {3, 29, kBlue},
          {96, 26, kYellow},
          {99, 29, kYellow},
          {4, 0, kCyan},
          {50, 3, kCyan},
          {95, 0, kCyan},
          {4, 29, kWhite},
          {0, 4, kDarkRed},
          {3, 25, kDarkRed},
          {96, 4, kDarkGreen},
          {99, 25, kDarkGreen},
          {4, 4, kMagenta},
          {95, 25, kMagenta},
          {50, 15, kMagenta}}},
        {"the hole leaves the centre alone",
         L"file='nine.png' corner='4,4,4,4' hole='true'",
         {0, 0, 100, 30},
         0xFF101010,
         true,
         {{50, 15, 0xFF101010}, {4, 4, 0xFF101010}, {0, 0, kRed}, {50, 0, kCyan}}},
        {"tiles repeat and the last one is cut",
         L"file='tile.png' xtiled='true' ytiled='true'",
         {0, 0, 10, 6},
         kWhite,
         true,
         {{0, 0, kRed},
          {4, 3, kRed},
          {8, 5, kRed},
          {1, 0, kGreen},
          {9, 4, kGreen},
          {9, 5, kBlue},
          {5, 1, kBlue},
          {9, 3, kBlue}}},
        {"x tiling stretches along y",
         L"file='columns.png' xtiled='true'",
         {0, 0, 10, 20},
         kWhite,
         true,
         {{0, 19, kRed}, {4, 10, kRed}, {8, 0, kRed}, {9, 19, kBlue}, {1, 0, kBlue}}},
        {"fade blends at constant opacity",
         L"file='red.png' fade='128'",
         {0, 0, 4, 4},
         kWhite,
         true,
         {{1, 1, 0xFFFF7F7F}}},
        {"dest is offset in the item and capped at its edges",
         L"file='red.png' dest='10,10,2000,2000'",
         {20, 20, 120, 70},
         kWhite,
         true,
         {{29, 29, kWhite}, {30, 30, kRed}, {119, 69, kRed}, {25, 50, kWhite}, {120, 70, kWhite}}},
        {"source picks a part",
         L"file='nine.png' source='4,0,8,4'",
         {0, 0, 8, 8},
         kWhite,
         true,
         {{0, 0, kCyan}, {7, 7, kCyan}}},
        {"source is clipped to the image",
         L"file='nine.png' source='8,8,100,100'",
         {0, 0, 4, 4},
         kWhite,
         true,
         {{0, 0, kYellow}, {3, 3, kYellow}}},
        {"mask colour turns transparent",
         L"file='mask.png' mask='#FFFF00FF'",
         {0, 0, 2, 1},
         kWhite,
         true,
         {{0, 0, kWhite}, {1, 0, kRed}}},
        {"a colour is an image",
         L"color='#80FF0000'",
         {0, 0, 10, 10},
         0,
         true,
         {{0, 0, 0x80FF0000}, {9, 9, 0x80FF0000}}},
        {"restype without res is ignored",
         L"file='red.png' restype='PNG'",
         {0, 0, 2, 2},
         kWhite,
         true,
         {{0, 0, kRed}}},
        {"res with restype is an embedded resource",
         L"res='101' restype='PNG'",
         {0, 0, 2, 2},
         kWhite,
         true,
         {{0, 0, kGreen}}},
        {"a name starting with a digit is a file without a type",
         L"file='7.png'",
         {0, 0, 2, 2},
         kWhite,
         true,
         {{1, 1, kBlue}}},
        {"a plain name is the whole description",
         L"red.png",
         {0, 0, 2, 2},
         kWhite,
         true,
         {{1, 1, kRed}}},
        {"a pair glued to the next one ends the description",
         L"file='red.png'fade='0'",
         {0, 0, 2, 2},
         kWhite,
         true,
         {{1, 1, kRed}}},
        {"a missing image draws nothing",
         L"file='missing.png'",
         {0, 0, 2, 2},
         kWhite,
         false,
         {{1, 1, kWhite}}},
        {"an item outside the paint rectangle is not drawn",
         L"red.png",
         {200, 0, 202, 2},
         kWhite,
         false,
         {}},
        {"a source reaching outside the image is clipped to it",
         L"file='nine.png' source='-4,-4,2,2'",
         {0, 0, 2, 2},
         kWhite,
         true,
         {{0, 0, kRed}, {1, 1, kRed}}},
        {"negative corners count as none",
         L"file='nine.png' corner='-4,-40,-4,-4'",
         {0, 0, 100, 30},
         kWhite,
         true,
         {{0, 0, kRed}, {99, 29, kYellow}, {50, 15, kMagenta}}},
        {"only parts that meet the paint rectangle are drawn, and drawn whole",
         L"file='nine.png' corner='4,4,4,4'",
         {0, 0, 100, 30},
         kWhite,
         true,
         {{0, 0, kRed},
          {95, 0, kCyan},
          {95, 15, kMagenta},
          {96, 0, kWhite},
          {99, 29, kWhite},
          {3, 29, kWhite}},
         {0, 0, 40, 20}},
    };
    // Each case gets a fresh 220x80 canvas in its background colour and a new DrawInfo. Colours
    // are compared within a tolerance of 2 because blending rounds; red at fade 128 over white
    // comes out near 0xFFFF7F7F.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto canvas = Canvas(220, 80, c.background);
        // DrawInfo starts unparsed; the reparse test below shows that drawing parses it.
        DrawInfo info(c.description);
        {
            platform::DrawContext dc(*canvas);
            // The result is false when nothing was drawn, as for a missing file or an item outside
            // the paint rectangle.
            EXPECT_EQ(Renderer::DrawImageString(dc, m_Manager, c.item, c.paint, info), c.drawn);
        }
        for (const PixelCheck& check : c.checks)
            EXPECT_TRUE(
                test::ColorsNear(test::StraightPixel(*canvas, check.x, check.y), check.color, 2))
                << "at " << check.x << "," << check.y << ": " << std::hex
                << test::StraightPixel(*canvas, check.x, check.y) << " instead of " << check.color;
        test::DumpIfFailed(*canvas, "actual");
    }
}

TEST_F(RendererTest, LoadedImagesAreMarkedAsHavingAlphaOnlyWhenTheyDo)
{
    // red.png has no transparent pixels, so it is flagged as having no alpha.
    const auto opaque = Renderer::LoadImage(L"red.png", L"", 0);
    ASSERT_TRUE(opaque);
    EXPECT_FALSE(opaque->hasAlpha) << "an opaque image is copied, not blended";
    const auto masked = Renderer::LoadImage(L"mask.png", L"", 0xFFFF00FF);
    ASSERT_TRUE(masked);
    EXPECT_TRUE(masked->hasAlpha);
    // The left pixel of mask.png has the mask colour and becomes 0, which is why the masked image
    // is flagged as having alpha.
    EXPECT_EQ(masked->bitmap->PixelAt(0, 0), 0u);
    EXPECT_FALSE(Renderer::LoadImage(L"nine.png", L"", 0xFF123456)->hasAlpha)
        << "a mask no pixel has changes nothing";

    // Not in the resource location: the name is tried as a path.
    ResourceLocation::SetResourcePath(L"/nonexistent");
    // With the resource folder gone, a full path still loads and a bare name no longer does.
    EXPECT_TRUE(Renderer::LoadImage(m_Dir / L"red.png", L"", 0));
    EXPECT_FALSE(Renderer::LoadImage(L"red.png", L"", 0));
    // A PNG header followed by junk cannot be decoded, so loading returns nothing.
    test::WriteFile(m_Dir / L"broken.png", "\x89PNG\r\n\x1a\nnot really");
    EXPECT_FALSE(Renderer::LoadImage(m_Dir / L"broken.png", L"", 0));
    // 101 is the embedded PNG registered by the fixtures; 102 is not registered.
    EXPECT_TRUE(Renderer::LoadImage(101, L"png", 0)) << "resource types ignore case";
    EXPECT_FALSE(Renderer::LoadImage(102, L"PNG", 0));
}

TEST_F(RendererTest, ChangingTheDescriptionParsesItAgain)
{
    DrawInfo info(L"red.png");
    auto canvas = Canvas(4, 4, kWhite);
    platform::DrawContext dc(*canvas);
    ASSERT_TRUE(Renderer::DrawImageString(dc, m_Manager, {0, 0, 4, 4}, {0, 0, 4, 4}, info));
    EXPECT_TRUE(info.IsParsed());
    // Setting a new description clears the parsed state, so the next draw reads 7.png and turns
    // the centre from red to blue.
    info.SetDescription(L"7.png");
    EXPECT_FALSE(info.IsParsed());
    ASSERT_TRUE(Renderer::DrawImageString(dc, m_Manager, {0, 0, 4, 4}, {0, 0, 4, 4}, info));
    EXPECT_EQ(test::StraightPixel(*canvas, 2, 2), kBlue);
}

TEST_F(RendererTest, ColoursAndGradients)
{
    auto canvas = Canvas(64, 40, kWhite);
    {
        platform::DrawContext dc(*canvas);
        // A colour with alpha 0 leaves the white untouched.
        Renderer::DrawColor(dc, {0, 0, 10, 10}, 0x00FF0000);
        Renderer::DrawColor(dc, {10, 0, 20, 10}, kBlue);
        // Black at alpha 0x80 over white blends to a grey near 0x7F7F7F.
        Renderer::DrawColor(dc, {20, 0, 30, 10}, 0x80000000);
        Renderer::DrawGradient(dc, {0, 10, 64, 20}, 0xFF000000, 0xFFFFFFFF, false, 64);
        Renderer::DrawGradient(dc, {0, 20, 64, 30}, 0x00000000, 0x00FFFFFF, false, 64);
        Renderer::DrawGradient(dc, {0, 30, 10, 40}, 0xFF0000FF, 0xFFFF0000, true, 64);
    }
    EXPECT_EQ(test::StraightPixel(*canvas, 5, 5), kWhite) << "alpha 0 draws nothing";
    EXPECT_EQ(test::StraightPixel(*canvas, 15, 5), kBlue);
    EXPECT_TRUE(test::ColorsNear(test::StraightPixel(*canvas, 25, 5), 0xFF7F7F7F, 2));
    int previous = -1;
    // Only the blue byte is read along row 15; each level has to be at least the one to its left.
    for (int x = 0; x < 64; ++x) {
        const int level = test::StraightPixel(*canvas, x, 15) & 0xFF;
        EXPECT_GE(level, previous) << "a gradient only brightens from left to right";
        previous = level;
    }
    EXPECT_LT(test::StraightPixel(*canvas, 0, 15) & 0xFF, 8u);
    EXPECT_GT(test::StraightPixel(*canvas, 63, 15) & 0xFF, 247u);
    EXPECT_EQ(test::StraightPixel(*canvas, 30, 25), kWhite) << "average alpha 0 draws nothing";
    EXPECT_GT(test::StraightPixel(*canvas, 5, 30) & 0xFF, 0xF0u) << "vertical: blue on top";
    EXPECT_GT((test::StraightPixel(*canvas, 5, 39) >> 16) & 0xFF, 0xF0u) << "red at the bottom";

    // Half-transparent colours: blended at their average alpha.
    auto clear = Canvas(64, 4, 0);
    {
        platform::DrawContext dc(*clear);
        // Both ends are the same half-transparent red on a clear canvas, so the pixel keeps alpha
        // 0x80 and stays red.
        Renderer::DrawGradient(dc, {0, 0, 64, 4}, 0x80FF0000, 0x80FF0000, false, 64);
    }
    EXPECT_TRUE(test::ColorsNear(test::StraightPixel(*clear, 30, 2), 0x80FF0000, 2));
    // A rectangle far larger than the target: only what shows is drawn, in the right place.
    auto part = Canvas(64, 4, 0);
    {
        platform::DrawContext dc(*part);
        Renderer::DrawGradient(dc, {-64, 0, 128, 1 << 20}, 0x80000000, 0x80FFFFFF, false, 64);
    }
    // The gradient spans x from -64 to 128, so 192 pixels run from black to white. Pixel 0 lies 64
    // in, a third of the way, giving about 0x55; pixel 32 lies 96 in, halfway, giving about 0x80.
    EXPECT_TRUE(test::ColorsNear(test::StraightPixel(*part, 0, 2), 0x80555555, 3))
        << std::hex << test::StraightPixel(*part, 0, 2);
    EXPECT_TRUE(test::ColorsNear(test::StraightPixel(*part, 32, 2), 0x80808080, 3))
        << std::hex << test::StraightPixel(*part, 32, 2);
    test::DumpIfFailed(*canvas, "actual");
}

TEST_F(RendererTest, LinesAndBordersFollowTheirPen)
{
    auto canvas = Canvas(100, 60, kWhite);
    {
        platform::DrawContext dc(*canvas);
        Renderer::DrawRect(dc, {10, 10, 20, 20}, 1, kRed);
        Renderer::DrawRect(dc, {30, 10, 40, 20}, 2, kRed);
        Renderer::DrawLine(dc, {0, 40, 60, 40}, 1, kBlue);
        Renderer::DrawLine(dc, {0, 45, 60, 45}, 1, kBlue, 2 /* dotted */);
        Renderer::DrawRoundRect(dc, {50, 5, 90, 35}, 1, 12, 12, kGreen);
        Renderer::DrawRect(dc, {10, 50, 20, 58}, 1, kRed, 5 /* no pen */);
    }
    // Rectangles exclude their right and bottom edges: the 1-pixel border of {10,10,20,20} ends at
    // 19, so (20,20) stays white. The 2-pixel border reaches (31,11) but not (32,12). The round
    // rectangle's corner leaves (50,5) white while its edges pass through (70,5) and (50,20).
    const PixelCheck checks[] = {
        {10, 10, kRed},   {19, 19, kRed},   {15, 10, kRed},   {15, 15, kWhite},
        {20, 20, kWhite}, {31, 11, kRed},   {32, 12, kWhite}, {39, 19, kRed},
        {0, 40, kBlue},   {59, 40, kBlue},  {0, 39, kWhite},  {70, 5, kGreen},
        {50, 5, kWhite},  {50, 20, kGreen}, {70, 20, kWhite}, {10, 50, kWhite},
    };
    for (const PixelCheck& check : checks)
        EXPECT_EQ(test::StraightPixel(*canvas, check.x, check.y), check.color)
            << "at " << check.x << "," << check.y;
    // The dotted line has to cover between a quarter and three quarters of its 60 pixels.
    int dots = 0;
    for (int x = 0; x < 60; ++x)
        dots += test::StraightPixel(*canvas, x, 45) == kBlue;
    EXPECT_GT(dots, 15);
    EXPECT_LT(dots, 45) << "a dotted pen leaves gaps";
    test::DumpIfFailed(*canvas, "actual");
}

TEST_F(RendererTest, RoundClipsCutTheCornersSmoothlyAndNest)
{
    struct Case {
        const char* name;
        Rect rect;
        int ellipseWidth;
        int ellipseHeight;
        std::vector<PixelCheck> checks;
    };
    // With 20x20 ellipses on a 40x40 rectangle, (1,1) lies outside the curve and (5,5) inside it.
    // An oversized ellipse is reduced to fit the 40x20 rectangle, so (4,2) is still cut while
    // (20,1) is filled. A zero ellipse width leaves square corners.
    const Case cases[] = {
        {"circle corners",
         {0, 0, 40, 40},
         20,
         20,
         {{0, 0, kWhite},
          {39, 39, kWhite},
          {1, 1, kWhite},
          {20, 20, kRed},
          {20, 0, kRed},
          {0, 20, kRed},
          {5, 5, kRed}}},
        {"an ellipse larger than the rectangle is kept within it",
         {0, 0, 40, 20},
         400,
         400,
         {{0, 0, kWhite}, {4, 2, kWhite}, {20, 10, kRed}, {20, 1, kRed}, {1, 10, kRed}}},
        {"no ellipse is a rectangle", {4, 4, 36, 36}, 0, 20, {{4, 4, kRed}, {3, 4, kWhite}}},
    };
    for (const Case& c : cases) {
        auto canvas = Canvas(40, 40, kWhite);
        {
            platform::DrawContext dc(*canvas);
            // The fill covers the whole canvas, so only the clip decides which pixels turn red.
            dc.PushRoundClip(c.rect, c.ellipseWidth, c.ellipseHeight);
            dc.Fill({0, 0, 40, 40}, kRed);
            dc.PopClip();
        }
        for (const PixelCheck& check : c.checks)
            EXPECT_EQ(test::StraightPixel(*canvas, check.x, check.y), check.color)
                << c.name << " at " << check.x << "," << check.y;
        test::DumpIfFailed(*canvas, c.name);
    }

    // The edge is antialiased: pixels along the curve are partly covered.
    auto smooth = Canvas(40, 40, kWhite);
    auto nested = Canvas(40, 40, kWhite);
    {
        platform::DrawContext dc(*smooth);
        // An ellipse as large as the rectangle makes a circle, so the top-left quarter that is
        // counted below holds a quarter of its edge.
        dc.PushRoundClip({0, 0, 40, 40}, 40, 40);
        dc.Fill({0, 0, 40, 40}, 0xFF000000);
        dc.PopClip();
    }
    int partial = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            // The fill is black, so a blue byte strictly between 0 and 255 marks a pixel only
            // partly covered by the clip.
            const std::uint32_t level = test::StraightPixel(*smooth, x, y) & 0xFF;
            partial += level > 0 && level < 255;
        }
    }
    EXPECT_GE(partial, 10) << "the curve through a corner passes through blended pixels";

    // Nested with rectangles either way round, each pop restoring the clip before it.
    {
        platform::DrawContext dc(*nested);
        // Red lands only in the left half and inside the rounded corners. Blue also needs rows
        // 30-39, so (10,35) is blue, (10,29) stays red, and (1,38) in a cut corner stays white.
        // After two pops, only the rectangle clip is left, so (0,0) can turn green.
        dc.PushClip({0, 0, 20, 40});
        dc.PushRoundClip({0, 0, 40, 40}, 20, 20);
        dc.Fill({0, 0, 40, 40}, kRed);
        dc.PushClip({0, 30, 40, 40});
        dc.Fill({0, 0, 40, 40}, kBlue);
        dc.PopClip();
        dc.PopClip();
        dc.Fill({0, 0, 1, 1}, kGreen); // the left half again, corners included
        dc.PopClip();
        dc.Fill({39, 0, 40, 1}, kGreen); // no clip left
    }
    const PixelCheck checks[] = {
        {1, 1, kWhite}, {10, 10, kRed},  {19, 10, kRed},   {20, 10, kWhite}, {10, 35, kBlue},
        {10, 29, kRed}, {1, 38, kWhite}, {30, 35, kWhite}, {0, 0, kGreen},   {39, 0, kGreen},
    };
    for (const PixelCheck& check : checks)
        EXPECT_EQ(test::StraightPixel(*nested, check.x, check.y), check.color)
            << "nested at " << check.x << "," << check.y;
    test::DumpIfFailed(*smooth, "smooth");
    test::DumpIfFailed(*nested, "nested");
}

// ---- text ----

TEST_F(TextTest, MixedChineseAndLatinTextMatchesTheReferenceImages)
{
    using namespace platform;
    // CompareWithReference returns an empty string on a match, here within a tolerance of 0.02.
    const auto single = Draw(220, 32, L"Tovanel \u5B89\u88C5\u5411\u5BFC 1.0",
                             kTextSingleLine | kTextVCenter | kTextCenter);
    EXPECT_EQ(
        test::CompareWithReference(*single, "uikit/render/reference/text-single-line.png", 0.02),
        "");
    test::DumpIfFailed(*single, "single");
    const auto wrapped = Draw(150, 80, L"\u4E0B\u8F7D\u4E2D Downloading the package, please wait",
                              kTextWordBreak | kTextCenter);
    EXPECT_EQ(test::CompareWithReference(*wrapped, "uikit/render/reference/text-wrapped.png", 0.02),
              "");
    test::DumpIfFailed(*wrapped, "wrapped");

    // Chinese characters come from a font that has them, not as boxes of one shape.
    const auto first = Draw(40, 30, L"\u5B89", kTextSingleLine);
    const auto second = Draw(40, 30, L"\u88C5", kTextSingleLine);
    EXPECT_FALSE(InkBox(*first, kWhite).IsEmpty());
    EXPECT_FALSE(SamePixels(*first, *second));
}

TEST_F(TextTest, FormatFlagsPlaceMeasureAndShortenTheText)
{
    using namespace platform;
    const Rect line = Measure(L"Install now", kTextSingleLine);
    // The calc-rect pass returns the rectangle the text needs; its width has to match a direct
    // measurement with font 1.
    EXPECT_EQ(line.Width(), MeasureTextLine(*m_Manager.GetFont(1), L"Install now").width);
    EXPECT_GT(line.Height(), 10);
    EXPECT_GT(Measure(L"Install now, please", kTextSingleLine).Width(), line.Width());

    const Rect wrapped =
        Measure(L"Install now, please wait a while", kTextWordBreak, {0, 0, 80, 1000});
    EXPECT_LE(wrapped.Width(), 80);
    EXPECT_GE(wrapped.Height(), 3 * line.Height());

    // "&" marks a mnemonic unless told not to; "&&" is one "&".
    EXPECT_EQ(Measure(L"&Install", kTextSingleLine).Width(),
              Measure(L"Install", kTextSingleLine | kTextNoPrefix).Width());
    EXPECT_GT(Measure(L"&Install", kTextSingleLine | kTextNoPrefix).Width(),
              Measure(L"Install", kTextSingleLine).Width());
    // Without kTextNoPrefix, "&&" collapses to one '&', so it measures like a literal "A&B".
    EXPECT_EQ(Measure(L"A&&B", kTextSingleLine).Width(),
              Measure(L"A&B", kTextSingleLine | kTextNoPrefix).Width());

    // Right-aligned in 200 pixels, the ink has to end near the right edge and start past 150.
    const Rect right = InkBox(*Draw(200, 40, L"Next", kTextSingleLine | kTextRight), kWhite);
    EXPECT_GT(right.left, 150);
    EXPECT_GE(right.right, 190);
    const Rect centred =
        InkBox(*Draw(200, 40, L"Next", kTextSingleLine | kTextCenter | kTextVCenter), kWhite);
    EXPECT_NEAR((centred.left + centred.right) / 2, 100, 3);
    EXPECT_NEAR((centred.top + centred.bottom) / 2, 20, 4);
    const Rect bottom = InkBox(*Draw(200, 40, L"Next", kTextSingleLine | kTextBottom), kWhite);
    EXPECT_GT(bottom.top, 20);

    // Clipped to the rectangle either way; the ellipsis changes the end.
    const std::wstring_view longText = L"A very long line of text that does not fit";
    // The clipped and the shortened text both stay inside x 10-90; only the ellipsis makes their
    // pixels differ.
    const auto clipped = Draw(200, 40, longText, kTextSingleLine, {10, 10, 90, 30});
    const auto shortened =
        Draw(200, 40, longText, kTextSingleLine | kTextEndEllipsis, {10, 10, 90, 30});
    for (const auto* canvas : {clipped.get(), shortened.get()}) {
        const Rect ink = InkBox(*canvas, kWhite);
        EXPECT_GE(ink.left, 10);
        EXPECT_LE(ink.right, 90);
    }
    EXPECT_FALSE(SamePixels(*clipped, *shortened));
}

// A grapheme cluster is shaped and drawn with its first 32 characters, however many follow
// (shaping costs the square of a cluster's length): a letter with a thousand accents looks as
// one with 31, and every position in the text still maps to a character that is laid out.
TEST_F(TextTest, AnOverlongClusterIsCutAndItsPositionsStillMap)
{
    using namespace platform;
    ASSERT_TRUE(m_Manager.AddFont(2, L"DejaVu Sans", 16, false, false, false));
    const Font& font = *m_Manager.GetFont(2);
    // Builds 'a', the given number of accents, and then 'b', so the first cluster is accents+1
    // characters long.
    const auto accented = [](std::size_t accents) {
        return L"a" + std::wstring(accents, L'\u0301') + L"b";
    };
    // Bottom-aligned in a tall box: the accents stack upwards, each one seen.
    const auto draw = [&](std::size_t accents) {
        auto canvas = Canvas(60, 400, kWhite);
        DrawContext dc(*canvas);
        Rect rect{0, 0, 60, 400};
        Renderer::DrawText(dc, m_Manager, rect, accented(accents), 0xFF000000, 2,
                           kTextSingleLine | kTextBottom);
        return canvas;
    };
    // 'a' with 31 accents is 32 characters, the most that are drawn; 30 accents still look
    // different, and 1000 look the same as 31.
    const auto most = draw(31);
    EXPECT_FALSE(SamePixels(*draw(30), *most)) << "the 31st accent shows";
    EXPECT_TRUE(SamePixels(*draw(1000), *most));
    test::DumpIfFailed(*most, "accents");

    const std::wstring text = accented(1000);
    // The first cluster runs over 'a' and its 1000 accents, so the next caret stop is 1001 and the
    // text ends at 1002.
    const std::vector<std::size_t> clusters{0, 1001, 1002};
    EXPECT_EQ(CursorPositions(font, text), clusters);
    TextLayout::Options oneLine;
    oneLine.wrap = false;
    const TextLayout layout(font, text, oneLine);
    EXPECT_EQ(layout.CursorPositions(), clusters);
    EXPECT_EQ(layout.Length(), text.size());
    const TextLayout kept(font, accented(31), oneLine);
    // Caret 1001 after the long cluster sits where caret 32 sits after the cut one.
    EXPECT_EQ(layout.CaretRect(1001), kept.CaretRect(32));
    // Hitting one pixel right of that caret maps back to index 1001.
    EXPECT_EQ(layout.IndexAt(kept.CaretRect(32).left + 1, 5), 1001u);
    EXPECT_EQ(layout.Step(0, true), 1001u);
    // The width of the kept 32 characters is enough to fit the whole 1001-character cluster.
    const int letter = MeasureTextLine(font, accented(31).substr(0, 32)).width;
    EXPECT_EQ(FitTextLine(font, text, letter), 1001u) << "the letter with its accents fits";
    EXPECT_EQ(MeasureTextLine(font, text).width, MeasureTextLine(font, accented(31)).width);
}

TEST_F(TextTest, LanguageTokensAreReplacedBeforeDrawing)
{
    using namespace platform;
    // Token 3 is registered globally, so both drawing and GetTextSize see "Install".
    PaintManager::AddMultiLanguageString(3, L"Install");
    EXPECT_TRUE(SamePixels(*Draw(120, 30, L"%{3}", kTextSingleLine),
                           *Draw(120, 30, L"Install", kTextSingleLine)));
    EXPECT_EQ(Renderer::GetTextSize(m_Manager, L"%{3} now", 1, kTextSingleLine).width,
              MeasureTextLine(*m_Manager.GetFont(1), L"Install now").width);
    // An unknown font id falls back to the default font and still draws.
    auto canvas = Canvas(120, 30, kWhite);
    {
        platform::DrawContext dc(*canvas);
        Rect rect{0, 0, 120, 30};
        // Font id 42 was never added.
        Renderer::DrawText(dc, m_Manager, rect, L"Install", 0xFF000000, 42, kTextSingleLine);
    }
    EXPECT_FALSE(InkBox(*canvas, kWhite).IsEmpty());
}

} // namespace
