#include "uikit/render/Renderer.h"

#include "platform/EmbeddedResources.h"
#include "support/RenderCheck.h"
#include "support/TestSupport.h"
#include "uikit/core/PaintManager.h"
#include "uikit/resources/ResourceLocation.h"

#include <gtest/gtest.h>

namespace {

using platform::Rect;

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kYellow = 0xFFFFFF00;
constexpr std::uint32_t kCyan = 0xFF00FFFF;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kDarkRed = 0xFF800000;
constexpr std::uint32_t kDarkGreen = 0xFF008000;
constexpr std::uint32_t kMagenta = 0xFFFF00FF;

// 12x12, every nine-slice part with its own colour:
//   red   | cyan  | green
//   dkred | mgnta | dkgreen
//   blue  | white | yellow
std::uint32_t NinePart(int x, int y)
{
    static const std::uint32_t parts[3][3] = {
        {kRed, kCyan, kGreen}, {kDarkRed, kMagenta, kDarkGreen}, {kBlue, kWhite, kYellow}};
    return parts[y / 4][x / 4];
}

// Resources for the drawing tests, in a resource folder of their own.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResourceLocation::Reset();
        PaintManager::ResetSharedResources();
        ResourceLocation::SetResourcePath(m_Dir.Path());
        Write(L"nine.png", 12, 12, NinePart);
        Write(L"red.png", 2, 2, [](int, int) { return kRed; });
        Write(L"7.png", 2, 2, [](int, int) { return kBlue; });
        // Column 0 red, row 0 green, the rest blue.
        Write(L"tile.png", 4, 4,
              [](int x, int y) { return x == 0 ? kRed : (y == 0 ? kGreen : kBlue); });
        Write(L"columns.png", 4, 4, [](int x, int) { return x == 0 ? kRed : kBlue; });
        Write(L"mask.png", 2, 1, [](int x, int) { return x == 0 ? kMagenta : kRed; });
        m_Green = test::MakePng(2, 2, [](int, int) { return kGreen; });
        static platform::EmbeddedResource resources[1];
        resources[0] = {L"PNG", 101, nullptr, reinterpret_cast<const std::uint8_t*>(m_Green.data()),
                        m_Green.size()};
        platform::RegisterEmbeddedResources(resources);
    }

    void TearDown() override
    {
        ResourceLocation::Reset();
        PaintManager::ResetSharedResources();
    }

    template <typename Pixel>
    void Write(const std::wstring& name, int width, int height, Pixel pixel)
    {
        test::WriteFile(m_Dir / name, test::MakePng(width, height, pixel));
    }

    static std::unique_ptr<platform::Bitmap> Canvas(int width, int height, std::uint32_t fill)
    {
        auto bitmap = platform::Bitmap::Create(width, height);
        platform::DrawContext dc(*bitmap);
        dc.Fill({0, 0, width, height}, fill);
        return bitmap;
    }

    test::TempDir m_Dir;
    std::string m_Green;
    PaintManager m_Manager;
};

struct PixelCheck {
    int x;
    int y;
    std::uint32_t color; // straight
};

TEST_F(RendererTest, ImageDescriptionsDrawTheirPartsWhereTheyBelong)
{
    struct Case {
        const char* name;
        const wchar_t* description;
        Rect item;
        std::uint32_t background;
        bool drawn;
        std::vector<PixelCheck> checks;
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto canvas = Canvas(220, 80, c.background);
        DrawInfo info(c.description);
        {
            platform::DrawContext dc(*canvas);
            EXPECT_EQ(Renderer::DrawImageString(dc, m_Manager, c.item, {0, 0, 150, 80}, info),
                      c.drawn);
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
    const auto opaque = Renderer::LoadImage(L"red.png", L"", 0);
    ASSERT_TRUE(opaque);
    EXPECT_FALSE(opaque->hasAlpha) << "an opaque image is copied, not blended";
    const auto masked = Renderer::LoadImage(L"mask.png", L"", 0xFFFF00FF);
    ASSERT_TRUE(masked);
    EXPECT_TRUE(masked->hasAlpha);
    EXPECT_EQ(masked->bitmap->PixelAt(0, 0), 0u);
    EXPECT_FALSE(Renderer::LoadImage(L"nine.png", L"", 0xFF123456)->hasAlpha)
        << "a mask no pixel has changes nothing";

    // Not in the resource location: the name is tried as a path.
    ResourceLocation::SetResourcePath(L"/nonexistent");
    EXPECT_TRUE(Renderer::LoadImage(m_Dir / L"red.png", L"", 0));
    EXPECT_FALSE(Renderer::LoadImage(L"red.png", L"", 0));
    test::WriteFile(m_Dir / L"broken.png", "\x89PNG\r\n\x1a\nnot really");
    EXPECT_FALSE(Renderer::LoadImage(m_Dir / L"broken.png", L"", 0));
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
        Renderer::DrawColor(dc, {0, 0, 10, 10}, 0x00FF0000);
        Renderer::DrawColor(dc, {10, 0, 20, 10}, kBlue);
        Renderer::DrawColor(dc, {20, 0, 30, 10}, 0x80000000);
        Renderer::DrawGradient(dc, {0, 10, 64, 20}, 0xFF000000, 0xFFFFFFFF, false, 64);
        Renderer::DrawGradient(dc, {0, 20, 64, 30}, 0x00000000, 0x00FFFFFF, false, 64);
        Renderer::DrawGradient(dc, {0, 30, 10, 40}, 0xFF0000FF, 0xFFFF0000, true, 64);
    }
    EXPECT_EQ(test::StraightPixel(*canvas, 5, 5), kWhite) << "alpha 0 draws nothing";
    EXPECT_EQ(test::StraightPixel(*canvas, 15, 5), kBlue);
    EXPECT_TRUE(test::ColorsNear(test::StraightPixel(*canvas, 25, 5), 0xFF7F7F7F, 2));
    int previous = -1;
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
        Renderer::DrawGradient(dc, {0, 0, 64, 4}, 0x80FF0000, 0x80FF0000, false, 64);
    }
    EXPECT_TRUE(test::ColorsNear(test::StraightPixel(*clear, 30, 2), 0x80FF0000, 2));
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
    const PixelCheck checks[] = {
        {10, 10, kRed},   {19, 19, kRed},   {15, 10, kRed},   {15, 15, kWhite},
        {20, 20, kWhite}, {31, 11, kRed},   {32, 12, kWhite}, {39, 19, kRed},
        {0, 40, kBlue},   {59, 40, kBlue},  {0, 39, kWhite},  {70, 5, kGreen},
        {50, 5, kWhite},  {50, 20, kGreen}, {70, 20, kWhite}, {10, 50, kWhite},
    };
    for (const PixelCheck& check : checks)
        EXPECT_EQ(test::StraightPixel(*canvas, check.x, check.y), check.color)
            << "at " << check.x << "," << check.y;
    int dots = 0;
    for (int x = 0; x < 60; ++x)
        dots += test::StraightPixel(*canvas, x, 45) == kBlue;
    EXPECT_GT(dots, 15);
    EXPECT_LT(dots, 45) << "a dotted pen leaves gaps";
    test::DumpIfFailed(*canvas, "actual");
}

} // namespace
