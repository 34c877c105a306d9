/*
 * Draws what the controls show into a DrawContext: nine-slice images from parsed descriptions,
 * fills, gradients, outlines, and plain or tagged text. An image is drawn in stages. ResolveImage
 * parses the description once, looks the image up through RenderResources and caches both in the
 * DrawInfo. ImageSource and DrawImageString then place the picture. DrawImage cuts the rectangles
 * into up to nine parts and hands each to DrawPart or DrawTiled. Text has its language tokens
 * replaced before it is measured or drawn, and nothing is kept between calls except what the
 * DrawInfo carries.
 */
#include "uikit/render/Renderer.h"

#include "uikit/render/HtmlText.h"
#include "uikit/resources/ImageLoader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace uikit {

namespace {

using platform::Rect;

bool Intersects(const Rect& a, const Rect& b)
{
    return !platform::Intersect(a, b).IsEmpty();
}

// Only the values 0 to 5 are cast to a pen style; anything else, such as -1 or 7, draws solid.
platform::PenStyle ToPenStyle(int style)
{
    return (style >= 0 && style <= 5) ? static_cast<platform::PenStyle>(style)
                                      : platform::PenStyle::Solid;
}

// One part: copied or blended, stretched when the sizes differ.
void DrawPart(platform::DrawContext& dc, const platform::Bitmap& bitmap, const Rect& to,
              const Rect& from, bool blend, std::uint8_t fade)
{
    if (blend)
        dc.Blend(bitmap, from, to, fade);
    else
        dc.Copy(bitmap, from, to);
}

// The centre part repeated along x and/or y; tiles keep the source's size on a tiled axis and
// the last tile is cut short, not squeezed. Along an axis that is not tiled the part is
// stretched first, into a strip that is then repeated.
void DrawTiled(platform::DrawContext& dc, const platform::Bitmap& bitmap, const Rect& to,
               const Rect& from, bool blend, std::uint8_t fade, bool xTiled, bool yTiled)
{
    // Tiled both ways, the platform tile call repeats the source part directly, so no strip is
    // built.
    if (xTiled && yTiled) {
        dc.Tile(bitmap, from, to, blend, fade);
        return;
    }
    // The strip is one tile long on the tiled axis and as long as the target on the other: a 10x20
    // source into a 35x50 centre with only xTiled gives a 10x50 strip, stretched along y, then
    // repeated 4 times along x with the last tile cut to 5.
    const int width = xTiled ? from.Width() : to.Width();
    const int height = yTiled ? from.Height() : to.Height();
    auto strip = platform::Bitmap::Create(width, height);
    // If the strip bitmap can't be created, the centre is left undrawn.
    if (!strip)
        return;
    {
        // The strip's context is scoped so that it is finished before the strip is used as a
        // source below.
        platform::DrawContext stripDc(*strip);
        stripDc.Copy(bitmap, from, {0, 0, width, height});
    }
    dc.Tile(*strip, {0, 0, width, height}, to, blend, fade);
}

} // namespace

// ---- images ----

std::shared_ptr<ImageInfo> Renderer::LoadImage(const std::wstring& name, const std::wstring& type,
                                               std::uint32_t mask)
{
    return ImageLoader::Load(name, type, mask);
}

std::shared_ptr<ImageInfo> Renderer::LoadImage(unsigned resourceId, const std::wstring& type,
                                               std::uint32_t mask)
{
    return ImageLoader::Load(resourceId, type, mask);
}

void Renderer::DrawImage(platform::DrawContext& dc, const platform::Bitmap& bitmap,
                         const Rect& dest, const Rect& paint, const Rect& source,
                         const Rect& cornerWidths, bool hasAlpha, std::uint8_t fade, bool hole,
                         bool xTiled, bool yTiled, int density)
{
    // Nothing is drawn at fade 0 or when the target misses the area being painted.
    if (fade == 0 || !Intersects(dest, paint))
        return;
    const bool blend = hasAlpha || fade < 255;
    // Negative corner widths mean no corner.
    const Rect corners{std::max(0, cornerWidths.left), std::max(0, cornerWidths.top),
                       std::max(0, cornerWidths.right), std::max(0, cornerWidths.bottom)};
    // A density below 1 counts as 1; pixels() then scales a logical source rectangle, so density 2
    // turns {5,5,25,25} into {10,10,50,50} in the bitmap.
    const int d = std::max(density, 1);
    auto pixels = [d](const Rect& r) {
        return Rect{r.left * d, r.top * d, r.right * d, r.bottom * d};
    };
    // A part is drawn only when both its target and its source have area and the target meets
    // `paint`, so an edge squeezed out by its corners is skipped.
    auto part = [&](const Rect& to, const Rect& from) {
        if (!to.IsEmpty() && !from.IsEmpty() && Intersects(to, paint))
            DrawPart(dc, bitmap, to, pixels(from), blend, fade);
    };
    // Example: dest {0,0,100,40}, source {0,0,30,30}, corners 5 each; the centre goes from
    // {5,5,25,25} to {5,5,95,35}, and each corner copies 5x5 to 5x5.
    const int l = corners.left, t = corners.top, r = corners.right, b = corners.bottom;

    // Centre.
    if (!hole) {
        const Rect to{dest.left + l, dest.top + t, dest.right - r, dest.bottom - b};
        const Rect from{source.left + l, source.top + t, source.right - r, source.bottom - b};
        if (!to.IsEmpty() && !from.IsEmpty() && Intersects(to, paint)) {
            // At density 1, source and bitmap pixels agree, so DrawTiled takes `from` unscaled.
            if ((xTiled || yTiled) && d == 1) {
                DrawTiled(dc, bitmap, to, from, blend, fade, xTiled, yTiled);
            } else if (xTiled || yTiled) {
                // Tiles of the logical size, each drawn from the denser pixels.
                const int stepX = xTiled ? from.Width() : to.Width();
                const int stepY = yTiled ? from.Height() : to.Height();
                // The clip cuts the last row and column of tiles short: a 10-wide source in a
                // 35-wide centre gives tiles at 0, 10, 20 and 30, the last clipped to 5.
                dc.PushClip(to);
                for (int y = to.top; y < to.bottom; y += stepY)
                    for (int x = to.left; x < to.right; x += stepX)
                        part({x, y, x + stepX, y + stepY},
                             {from.left, from.top, from.left + (xTiled ? stepX : from.Width()),
                              from.top + (yTiled ? stepY : from.Height())});
                dc.PopClip();
            } else {
                // Not tiled: one stretched draw from the density-scaled source.
                DrawPart(dc, bitmap, to, pixels(from), blend, fade);
            }
        }
    }
    // The eight border parts follow, row by row; a part whose width or height would be zero is
    // skipped here or in part().
    if (l > 0 && t > 0)
        part({dest.left, dest.top, dest.left + l, dest.top + t},
             {source.left, source.top, source.left + l, source.top + t});
    if (t > 0)
        part({dest.left + l, dest.top, dest.right - r, dest.top + t},
             {source.left + l, source.top, source.right - r, source.top + t});
    if (r > 0 && t > 0)
        part({dest.right - r, dest.top, dest.right, dest.top + t},
             {source.right - r, source.top, source.right, source.top + t});
    if (l > 0)
        part({dest.left, dest.top + t, dest.left + l, dest.bottom - b},
             {source.left, source.top + t, source.left + l, source.bottom - b});
    if (r > 0)
        part({dest.right - r, dest.top + t, dest.right, dest.bottom - b},
             {source.right - r, source.top + t, source.right, source.bottom - b});
    if (l > 0 && b > 0)
        part({dest.left, dest.bottom - b, dest.left + l, dest.bottom},
             {source.left, source.bottom - b, source.left + l, source.bottom});
    if (b > 0)
        part({dest.left + l, dest.bottom - b, dest.right - r, dest.bottom},
             {source.left + l, source.bottom - b, source.right - r, source.bottom});
    if (r > 0 && b > 0)
        part({dest.right - r, dest.bottom - b, dest.right, dest.bottom},
             {source.right - r, source.bottom - b, source.right, source.bottom});
}

const ImageInfo* Renderer::ResolveImage(RenderResources& resources, DrawInfo& info)
{
    // The description is parsed only once per DrawInfo: after a failed lookup m_Parsed stays true
    // and m_Image null, so later calls return null without retrying. An empty description is never
    // parsed.
    if (!info.m_Parsed && !info.m_Description.empty()) {
        info.m_Fields = ParseImageDescription(info.m_Description);
        info.m_Parsed = true;
        const ImageDescription& fields = info.m_Fields;
        // The resource type is passed only when "res" or "color" set it; a lone "restype" is
        // dropped.
        if (!fields.name.empty())
            info.m_Image = resources.GetImageEx(
                fields.name, fields.usesResourceType ? fields.resourceType : std::wstring(),
                fields.mask, fields.hsl);
    }
    return info.m_Image.get();
}

Renderer::Rect Renderer::ImageSource(const DrawInfo& info)
{
    const ImageInfo* image = info.m_Image.get();
    // Without a resolved image the result is all zero, so ResolveImage has to run first.
    if (!image)
        return {};
    const ImageDescription& fields = info.m_Fields;
    if (!fields.hasSource)
        return {0, 0, image->width, image->height};
    // A given source is clipped to the image: '0,0,80,30' on a 64x64 image gives {0,0,64,30}.
    return {std::max(0, fields.source.left), std::max(0, fields.source.top),
            std::min(fields.source.right, image->width),
            std::min(fields.source.bottom, image->height)};
}

bool Renderer::DrawImageString(platform::DrawContext& dc, RenderResources& resources,
                               const Rect& item, const Rect& paint, DrawInfo& info,
                               std::uint8_t opacity)
{
    const ImageInfo* image = ResolveImage(resources, info);
    if (!image)
        return false;
    const ImageDescription& fields = info.m_Fields;
    const Rect source = ImageSource(info);
    Rect dest = item;
    // A given dest is an offset inside `item`, with its right and bottom capped at the item's:
    // item {100,50,200,90} and dest '10,5,150,30' give {110,55,200,80}.
    if (fields.dest != Rect{}) { // given
        dest.left = item.left + fields.dest.left;
        dest.top = item.top + fields.dest.top;
        dest.right = std::min(item.left + fields.dest.right, item.right);
        dest.bottom = std::min(item.top + fields.dest.bottom, item.bottom);
    }
    // An image that falls outside its item or the painted area reports false, just like a missing
    // image.
    if (!Intersects(dest, item) || !Intersects(dest, paint))
        return false;
    const Rect corners = fields.corner;
    // Own fade and opacity multiply: fade 200 at opacity 128 gives 200*128/255 = 100 after integer
    // division.
    const auto fade = static_cast<std::uint8_t>(fields.fade * opacity / 255);
    DrawImage(dc, *image->bitmap, dest, paint, source, corners, image->hasAlpha, fade, fields.hole,
              fields.xTiled, fields.yTiled, image->density);
    return true;
}

// ---- colours and lines ----

void Renderer::DrawColor(platform::DrawContext& dc, const Rect& rect, std::uint32_t color)
{
    // Only the top byte, the alpha, is tested, so 0x00FFFFFF draws nothing.
    if ((color >> 24) == 0)
        return;
    dc.Fill(rect, color);
}

void Renderer::DrawGradient(platform::DrawContext& dc, const Rect& rect, std::uint32_t first,
                            std::uint32_t second, bool vertical, int /*steps*/)
{
    // The drawing library has a smooth gradient, so the banded fallback for platforms
    // without one (whose band count `steps` chooses) is never needed.
    const unsigned alpha = ((first >> 24) + (second >> 24)) / 2;
    // The alpha is the integer mean of both colours: 0x80 and 0xFF give 191, which is blended
    // below; only two opaque colours take the direct path.
    if (alpha == 0 || rect.IsEmpty())
        return;
    if (alpha == 255) {
        dc.Gradient(rect, first, second, vertical);
        return;
    }
    // Blended through a layer that covers only what can be seen of the rectangle; the
    // gradient keeps the geometry of the whole rectangle.
    const Rect visible = platform::Intersect(rect, dc.ClipBox());
    // The layer is only as large as the part of the rectangle the clip box shows: rect
    // {0,0,200,20} clipped to {50,0,100,20} gives a 50x20 layer.
    auto layer = platform::Bitmap::Create(visible.Width(), visible.Height());
    if (!layer)
        return;
    {
        platform::DrawContext layerDc(*layer);
        // The gradient is drawn with the whole rectangle shifted into layer coordinates,
        // {-50,0,150,20} in that example, so each visible pixel gets the colour an unclipped
        // gradient would give it.
        layerDc.Gradient({rect.left - visible.left, rect.top - visible.top,
                          rect.right - visible.left, rect.bottom - visible.top},
                         first, second, vertical);
    }
    // The layer is put back at the averaged alpha as one constant opacity.
    dc.Blend(*layer, {0, 0, visible.Width(), visible.Height()}, visible,
             static_cast<std::uint8_t>(alpha));
}

void Renderer::DrawLine(platform::DrawContext& dc, const Rect& from, int width, std::uint32_t color,
                        int penStyle)
{
    dc.Line(from.left, from.top, from.right, from.bottom, {width, color, ToPenStyle(penStyle)});
}

void Renderer::DrawRect(platform::DrawContext& dc, const Rect& rect, int width, std::uint32_t color,
                        int penStyle)
{
    dc.Outline(rect, {width, color, ToPenStyle(penStyle)});
}

void Renderer::DrawRoundRect(platform::DrawContext& dc, const Rect& rect, int width,
                             int ellipseWidth, int ellipseHeight, std::uint32_t color, int penStyle)
{
    dc.RoundOutline(rect, ellipseWidth, ellipseHeight, {width, color, ToPenStyle(penStyle)});
}

// ---- text ----

void Renderer::DrawText(platform::DrawContext& dc, RenderResources& resources, Rect& rect,
                        std::wstring_view text, std::uint32_t color, int fontId, unsigned style)
{
    // A null font is checked for and draws nothing.
    const platform::Font* font = resources.GetFont(fontId);
    if (!font)
        return;
    // Language tokens are replaced before drawing, so `text` may hold them.
    dc.Text(*font, resources.LanguageText(text), rect, color, style);
}

void Renderer::DrawHtmlText(platform::DrawContext& dc, RenderResources& resources, Rect& rect,
                            std::wstring_view text, std::uint32_t color, Rect* linkRects,
                            std::wstring* linkTexts, int& linkCount, int fontId, unsigned style,
                            int hoverLink)
{
    HtmlText html(resources, fontId, color, style);
    html.Layout(resources.LanguageText(text), rect);
    // With kTextCalcRect, `rect` becomes the laid-out extent and nothing is painted; layout runs
    // in both cases.
    if (style & platform::kTextCalcRect) {
        rect = html.Extent();
    } else {
        html.Paint(dc, rect, hoverLink);
    }
    // On entry `linkCount` is the capacity of linkRects and linkTexts; links are copied whether
    // the text was measured or painted.
    linkCount = html.CopyLinks(linkRects, linkTexts, linkCount);
}

platform::TextSize Renderer::GetTextSize(RenderResources& resources, std::wstring_view text,
                                         int fontId, unsigned style)
{
    const platform::Font* font = resources.GetFont(fontId);
    if (!font)
        return {};
    const std::wstring shown = resources.LanguageText(text);
    // One-line text is measured by MeasureTextLine; other text is measured inside a
    // 1,048,576-pixel square box (1 << 20), and the extent it takes is returned as its size.
    if (style & platform::kTextSingleLine)
        return platform::MeasureTextLine(*font, shown);
    const Rect extent = platform::MeasureText(*font, shown, {0, 0, 1 << 20, 1 << 20}, style);
    return {extent.Width(), extent.Height()};
}

std::unique_ptr<platform::Bitmap> Renderer::CreateARGB32Bitmap(int width, int height)
{
    return platform::Bitmap::Create(width, height);
}

} // namespace uikit
