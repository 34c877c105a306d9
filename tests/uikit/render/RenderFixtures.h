#pragma once

// The fixtures of the drawing tests: a resource folder of colour-coded images, a paint manager,
// and canvases to draw text on.
#include "platform/EmbeddedResources.h"
#include "support/RenderCheck.h"
#include "support/TestSupport.h"
#include "uikit/core/PaintManager.h"
#include "uikit/core/UiContext.h"
#include "uikit/render/Renderer.h"
#include "uikit/resources/ResourceLocation.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace render_fixtures {

using namespace uikit;

using platform::Rect;

inline constexpr std::uint32_t kRed = 0xFFFF0000;
inline constexpr std::uint32_t kGreen = 0xFF00FF00;
inline constexpr std::uint32_t kBlue = 0xFF0000FF;
inline constexpr std::uint32_t kYellow = 0xFFFFFF00;
inline constexpr std::uint32_t kCyan = 0xFF00FFFF;
inline constexpr std::uint32_t kWhite = 0xFFFFFFFF;
inline constexpr std::uint32_t kDarkRed = 0xFF800000;
inline constexpr std::uint32_t kDarkGreen = 0xFF008000;
inline constexpr std::uint32_t kMagenta = 0xFFFF00FF;

// 12x12, every nine-slice part with its own colour:
//   red   | cyan  | green
//   dkred | mgnta | dkgreen
//   blue  | white | yellow
inline std::uint32_t NinePart(int x, int y)
{
    static const std::uint32_t parts[3][3] = {
        {kRed, kCyan, kGreen}, {kDarkRed, kMagenta, kDarkGreen}, {kBlue, kWhite, kYellow}};
    return parts[y / 4][x / 4];
}

// Resources for the drawing tests, in a resource folder of their own.
class RendererTest : public ::testing::Test {
protected:
    UiContext m_Context; // a fresh toolkit state for every test, gone with it
    void SetUp() override
    {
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

// ---- text ----

// The box of the pixels that differ from the background; empty when there are none.
inline Rect InkBox(const platform::Bitmap& bitmap, std::uint32_t background)
{
    Rect box{bitmap.Width(), bitmap.Height(), 0, 0};
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if (bitmap.PixelAt(x, y) != background)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
    return box.IsEmpty() ? Rect{} : box;
}

class TextTest : public RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        ASSERT_TRUE(m_Manager.AddFont(1, L"Microsoft YaHei", 16, false, false, false));
    }

    // Draws into a white canvas and returns it.
    std::unique_ptr<platform::Bitmap> Draw(int width, int height, std::wstring_view text,
                                           unsigned style, Rect rect = {})
    {
        auto canvas = Canvas(width, height, kWhite);
        if (rect.IsEmpty())
            rect = {0, 0, width, height};
        platform::DrawContext dc(*canvas);
        Renderer::DrawText(dc, m_Manager, rect, text, 0xFF000000, 1, style);
        return canvas;
    }

    Rect Measure(std::wstring_view text, unsigned style, Rect rect = {0, 0, 1000, 1000})
    {
        auto canvas = Canvas(1, 1, kWhite);
        platform::DrawContext dc(*canvas);
        Renderer::DrawText(dc, m_Manager, rect, text, 0xFF000000, 1,
                           style | platform::kTextCalcRect);
        return rect;
    }

    static bool SamePixels(const platform::Bitmap& a, const platform::Bitmap& b)
    {
        return a.Width() == b.Width() && a.Height() == b.Height() &&
               std::equal(a.Pixels(), a.Pixels() + a.Width() * a.Height() * 4, b.Pixels());
    }
};

} // namespace render_fixtures
