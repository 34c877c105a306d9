#pragma once

#include "platform/Drawing.h"
#include "uikit/render/DrawInfo.h"
#include "uikit/render/RenderResources.h"
#include "uikit/resources/ImageInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace uikit {

// Drawing for the controls: images by their descriptions, colours, gradients, borders and
// text. Stateless; UI thread only. Rectangles are in the target bitmap's pixels.
class Renderer {
public:
    using Rect = platform::Rect;

    // As ImageLoader::Load (kept here under the name the toolkit knows).
    static std::shared_ptr<ImageInfo> LoadImage(const std::wstring& name, const std::wstring& type,
                                                std::uint32_t mask);
    static std::shared_ptr<ImageInfo> LoadImage(unsigned resourceId, const std::wstring& type,
                                                std::uint32_t mask);

    // Nine-slice drawing of `source` into `dest`:
    //
    //        corner.left        corner.right
    //        |<->|                   |<->|
    //        +---+-------------------+---+  -
    //        | 1 |         2         | 3 |  corner.top     1 3 7 9 keep their size,
    //        +---+-------------------+---+  -              2 8 stretch along x, 4 6 along y,
    //        | 4 |         5         | 6 |                 5 stretches (or tiles) both ways
    //        +---+-------------------+---+  -              and is left out with `hole`
    //        | 7 |         8         | 9 |  corner.bottom
    //        +---+-------------------+---+  -
    //
    // With alpha (or fade below 255) parts are blended at constant opacity `fade`; otherwise
    // copied. Parts outside `paint` are skipped. `source` and `corners` are in logical pixels;
    // the bitmap has `density` pixels for each.
    static void DrawImage(platform::DrawContext& dc, const platform::Bitmap& bitmap,
                          const Rect& dest, const Rect& paint, const Rect& source,
                          const Rect& corners, bool hasAlpha, std::uint8_t fade = 255,
                          bool hole = false, bool xTiled = false, bool yTiled = false,
                          int density = 1);
    // Parses the description on first use and looks its image up; null when there is none.
    static const ImageInfo* ResolveImage(RenderResources& resources, DrawInfo& info);
    // The part of the resolved image a description draws: its "source" clipped to the image,
    // or the whole image.
    static Rect ImageSource(const DrawInfo& info);
    // Parses the description on first use and draws it in `item`, at its own fade times
    // `opacity`; false when there is nothing to draw.
    static bool DrawImageString(platform::DrawContext& dc, RenderResources& resources,
                                const Rect& item, const Rect& paint, DrawInfo& info,
                                std::uint8_t opacity = 255);

    // Alpha 0 draws nothing; other colours below opaque are blended.
    static void DrawColor(platform::DrawContext& dc, const Rect& rect, std::uint32_t color);
    // Blended at the average alpha of the two colours when that is below 255.
    static void DrawGradient(platform::DrawContext& dc, const Rect& rect, std::uint32_t first,
                             std::uint32_t second, bool vertical, int steps);
    static void DrawLine(platform::DrawContext& dc, const Rect& from, int width,
                         std::uint32_t color, int penStyle = 0);
    static void DrawRect(platform::DrawContext& dc, const Rect& rect, int width,
                         std::uint32_t color, int penStyle = 0);
    static void DrawRoundRect(platform::DrawContext& dc, const Rect& rect, int width,
                              int ellipseWidth, int ellipseHeight, std::uint32_t color,
                              int penStyle = 0);

    // Text in the font of `fontId` (or the window's fallbacks) with TextFormat flags; with
    // kTextCalcRect `rect` receives the extent and nothing is drawn.
    static void DrawText(platform::DrawContext& dc, RenderResources& resources, Rect& rect,
                         std::wstring_view text, std::uint32_t color, int fontId, unsigned style);
    // Text with the tags described in HtmlText.h. Link rectangles and texts are recorded up
    // to `linkCount` entries; `linkCount` receives how many were recorded. The link of the
    // rectangle `hoverLink` (an index into what the same text in the same place recorded) is
    // drawn in the hover colour.
    static void DrawHtmlText(platform::DrawContext& dc, RenderResources& resources, Rect& rect,
                             std::wstring_view text, std::uint32_t color, Rect* linkRects,
                             std::wstring* linkTexts, int& linkCount, int fontId, unsigned style,
                             int hoverLink = -1);
    static platform::TextSize GetTextSize(RenderResources& resources, std::wstring_view text,
                                          int fontId, unsigned style);

    // A bitmap of transparent pixels; its pixels are Pixels() of the result.
    static std::unique_ptr<platform::Bitmap> CreateARGB32Bitmap(int width, int height);
};

} // namespace uikit
