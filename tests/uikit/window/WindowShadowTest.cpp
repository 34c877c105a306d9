// The shadow's pictures are drawn without a window (Xvfb has no compositor to show them), and
// compared with reference images.
#include "uikit/window/WindowShadow.h"

#include "support/RenderCheck.h"
#include "support/TestSupport.h"
#include "uikit/core/UiContext.h"
#include "uikit/resources/ResourceLocation.h"
#include "uikit/window/WindowFixtures.h"

#include <gtest/gtest.h>

using namespace uikit;

namespace {

std::uint32_t Alpha(const platform::Bitmap& bitmap, int x, int y)
{
    return bitmap.PixelAt(x, y) >> 24;
}

TEST(WindowShadowTest, AGeneratedShadowFadesOutwardsAndLeavesTheWindowClear)
{
    WindowShadow::Settings settings;
    settings.size = 8;
    settings.sharpness = 6;
    settings.darkness = 160;
    settings.x = 4;
    settings.y = 6;
    settings.color = 0x102040;
    const auto rows = WindowShadow::Outline(120, 80, 16, 16);
    const auto shadow = WindowShadow::Generate(rows, 120, 80, settings);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->Width(), 136);
    EXPECT_EQ(shadow->Height(), 96);
    // Under the window (at 8 - 4, 8 - 6 in the shadow): clear.
    EXPECT_EQ(Alpha(*shadow, 4 + 60, 2 + 40), 0u);
    // Beyond the window's bottom-right edge: full darkness, then fading to nothing.
    EXPECT_EQ(Alpha(*shadow, 4 + 120 + 1, 2 + 40), 160u);
    EXPECT_GT(Alpha(*shadow, 135 - 3, 50), 0u);
    EXPECT_LT(Alpha(*shadow, 135 - 3, 50), Alpha(*shadow, 4 + 120 + 1, 50));
    EXPECT_EQ(Alpha(*shadow, 135, 0), 0u); // the rounded corner
    EXPECT_EQ(test::CompareWithReference(*shadow, "uikit/window/reference/shadow-generated.png"),
              "");
    test::DumpIfFailed(*shadow, "shadow-generated");
}

TEST(WindowShadowTest, ExtremeSettingsStayBounded)
{
    WindowShadow::Settings settings;
    settings.size = -20;
    settings.sharpness = 20;
    const auto rows = WindowShadow::Outline(10, 10, 0, 0);
    const auto tiny = WindowShadow::Generate(rows, 10, 10, settings);
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->Width(), 1); // no room left: one pixel, nothing in it
    const auto huge = WindowShadow::Generate(WindowShadow::Outline(10000, 3, 0, 0), 10000, 3, {});
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->Width(), 8192);
}

TEST(WindowShadowTest, SettingsOutOfRangeAreRefused)
{
    WindowShadow shadow;
    EXPECT_FALSE(shadow.SetSize(21));
    EXPECT_FALSE(shadow.SetSize(-21));
    EXPECT_TRUE(shadow.SetSize(20));
    EXPECT_FALSE(shadow.SetSharpness(21));
    EXPECT_FALSE(shadow.SetDarkness(256));
    EXPECT_FALSE(shadow.SetPosition(0, 21));
    EXPECT_TRUE(shadow.SetPosition(-20, 20));
    EXPECT_FALSE(shadow.SetImage(L"/nonexistent/shadow.png", {}, {}));
}

TEST(WindowShadowTest, AnImageShadowFramesTheWindowByItsCorners)
{
    UiContext context;
    test::TempDir dir;
    // A 40x40 frame: dark at its edge, fading inwards, clear in the middle.
    test::WriteFile(dir / L"shadow.png", test::MakePng(40, 40, [](int x, int y) {
                        const int edge = std::min({x, y, 39 - x, 39 - y});
                        const std::uint32_t alpha = edge >= 10 ? 0 : 200 - edge * 18;
                        return alpha << 24 | 0x000020;
                    }));
    WindowShadow shadow;
    ASSERT_TRUE(shadow.SetImage(dir / L"shadow.png", {10, 10, 10, 10}, {2, 2, 2, 2}));
    platform::Point offset;
    const auto picture = shadow.Render(WindowShadow::Outline(300, 200, 0, 0), 300, 200, offset);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 320);
    EXPECT_EQ(picture->Height(), 220);
    EXPECT_EQ(offset, (platform::Point{-10, -10}));
    EXPECT_EQ(Alpha(*picture, 160, 110), 0u); // the hole
    EXPECT_GT(Alpha(*picture, 0, 110), 150u);
    EXPECT_EQ(test::CompareWithReference(*picture, "uikit/window/reference/shadow-image.png"), "");
    test::DumpIfFailed(*picture, "shadow-image");
}

// A shadow window is made only where windows can show the alpha of their pixels: on Linux with
// a compositing manager (none runs with the offscreen driver), on Windows always (layered windows).
TEST(WindowShadowTest, AShadowWindowIsMadeOnlyWhereTheDesktopShowsAlpha)
{
    test::UseOffscreenWindows();
    UiContext context;
    test::TestWindow window(L"<Window size=\"100,60\"><Control/></Window>");
    ASSERT_NE(window.Open(), 0u);
    WindowShadow shadow;
#ifdef _WIN32
    ASSERT_TRUE(shadow.Create(window.GetPaintManager()));
    EXPECT_TRUE(platform::IsWindow(shadow.GetShadowWindow()));
    EXPECT_NE(shadow.GetShadowWindow(), window.GetPaintManager().GetPaintWindow());
    EXPECT_FALSE(shadow.Create(window.GetPaintManager())) << "one shadow window per shadow";
#else
    EXPECT_FALSE(shadow.Create(window.GetPaintManager()));
    EXPECT_EQ(shadow.GetShadowWindow(), 0u);
#endif
}

} // namespace
