/*
 * Draws text with effects by first drawing it once in opaque white into an off-screen mask the
 * size of the rectangle. Colourize then turns the mask's alpha coverage into a coloured bitmap.
 * Blue, green, red and alpha are written in that byte order, with colour premultiplied by alpha.
 * Copies are blended onto the target in order (glow, outline, shadow, fill), so each later layer
 * covers the earlier ones and the fill always ends on top. If any bitmap cannot be created, its
 * layer is skipped; if the mask itself fails, nothing is drawn.
 */
#include "uikit/controls/TextEffects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace uikit {

namespace {

// Interpolates linearly on each of the four bytes, alpha included: t 0 gives a and t 1 gives b.
// For example, a channel going from 0x00 to 0xFF at t 0.5 gives lround(127.5), which is 128.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, double t)
{
    auto channel = [&](int shift) {
        const double x = (a >> shift) & 0xFF;
        const double y = (b >> shift) & 0xFF;
        return static_cast<std::uint32_t>(std::lround(x + (y - x) * t)) << shift;
    };
    return channel(24) | channel(16) | channel(8) | channel(0);
}

// The mask's coverage painted in a colour that runs from `from` to `to` along a direction.
std::unique_ptr<platform::Bitmap> Colourize(const platform::Bitmap& mask, std::uint32_t from,
                                            std::uint32_t to, double angleDegrees, int length)
{
    auto out = platform::Bitmap::Create(mask.Width(), mask.Height());
    if (!out)
        return out;
    const double angle = angleDegrees * std::numbers::pi / 180.0;
    const double dx = std::cos(angle);
    const double dy = std::sin(angle);
    // The span is the given length, or else the width of the bitmap measured along the direction,
    // at least 1. The start is the lowest projection among the corners, so t runs from 0 to 1
    // across the box. At angle 0 with width 100: span 100, start 0, and x 50 gives t 0.5. At angle
    // 180: start -100, so x 0 gives t 1 and the colour runs from right to left.
    const double span =
        length > 0 ? length
                   : std::max(1.0, std::abs(dx) * mask.Width() + std::abs(dy) * mask.Height());
    const double start = std::min(0.0, dx * mask.Width()) + std::min(0.0, dy * mask.Height());
    const std::uint8_t* in = mask.Pixels();
    std::uint8_t* pixels = out->Pixels();
    for (int y = 0; y < mask.Height(); ++y) {
        for (int x = 0; x < mask.Width(); ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * mask.Width() + x) * 4;
            const unsigned coverage = in[at + 3];
            // Pixels the text does not cover are skipped and left as Create made them.
            if (coverage == 0)
                continue;
            const double t = std::clamp((x * dx + y * dy - start) / span, 0.0, 1.0);
            const std::uint32_t color = Mix(from, to, t);
            // The colour's own alpha is scaled by the coverage and rounded. For example, alpha 255
            // at coverage 128 gives (32640 + 127) / 255, which is 128.
            const unsigned alpha = ((color >> 24) * coverage + 127) / 255;
            pixels[at + 0] = static_cast<std::uint8_t>((color & 0xFF) * alpha / 255);
            pixels[at + 1] = static_cast<std::uint8_t>(((color >> 8) & 0xFF) * alpha / 255);
            pixels[at + 2] = static_cast<std::uint8_t>(((color >> 16) & 0xFF) * alpha / 255);
            pixels[at + 3] = static_cast<std::uint8_t>(alpha);
        }
    }
    // The pixels were written directly, so the bitmap is told of the change before it is drawn.
    out->PixelsChanged();
    return out;
}

Rect Offset(const Rect& r, int dx, int dy)
{
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

} // namespace

void DrawTextWithEffects(platform::DrawContext& dc, RenderResources& resources, const Rect& rect,
                         std::wstring_view text, std::uint32_t color, int font, unsigned style,
                         const Label::Effects& effects)
{
    // Only the alpha of this white mask is used later; every layer takes its colour from
    // Colourize.
    auto mask = platform::Bitmap::Create(rect.Width(), rect.Height());
    if (!mask)
        return;
    {
        platform::DrawContext maskDc(*mask);
        Rect local{0, 0, rect.Width(), rect.Height()};
        maskDc.Text(*resources.GetFont(font), text, local, 0xFFFFFFFF, style);
    }
    const Rect whole{0, 0, rect.Width(), rect.Height()};
    if (effects.luminous) {
        // A blur factor below 1 is taken as 1. For example, a 200x40 rectangle with factor 4 is
        // shrunk to 50x10, then stretched back over the rectangle at alpha 160, which softens it.
        const double fuzzy = std::max(effects.luminousFuzzy, 1.0);
        const int w = std::max(1, static_cast<int>(rect.Width() / fuzzy));
        const int h = std::max(1, static_cast<int>(rect.Height() / fuzzy));
        if (auto glow = Colourize(*mask, color, color, 0, 0)) {
            if (auto small = platform::Bitmap::Create(w, h)) {
                platform::DrawContext smallDc(*small);
                smallDc.Blend(*glow, whole, {0, 0, w, h}, 255);
                dc.Blend(*small, {0, 0, w, h}, rect, 160);
            }
        }
    }
    if (effects.stroke && effects.strokeColor != 0) {
        if (auto outline = Colourize(*mask, effects.strokeColor, effects.strokeColor, 0, 0)) {
            // Four copies, each shifted one pixel left, right, up or down, leave a one-pixel rim
            // around the glyphs once the fill covers the middle.
            for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                dc.Blend(*outline, whole, Offset(rect, dx, dy), 255);
        }
    }
    if (effects.shadow && (effects.shadowColorA != 0 || effects.shadowColorB != 0)) {
        const double angle = effects.shadowAngle * std::numbers::pi / 180.0;
        // The offset is split along the angle and rounded. For example, offset 3 at 45 degrees
        // gives lround(2.12), which is 2, for both dx and dy.
        const int dx = static_cast<int>(std::lround(effects.shadowOffset * std::cos(angle)));
        const int dy = static_cast<int>(std::lround(effects.shadowOffset * std::sin(angle)));
        // Angle 90 makes the gradient vertical: colour A at the top of the rectangle, colour B at
        // the bottom.
        if (auto shadow = Colourize(*mask, effects.shadowColorA, effects.shadowColorB, 90, 0))
            dc.Blend(*shadow, whole, Offset(rect, dx, dy), 255);
    }
    // A second colour of its own choosing with the gradient settings makes the fill a gradient.
    // When both colours are `color`, the fill is flat.
    if (auto fill = Colourize(*mask, color, effects.secondColor, effects.gradientAngle,
                              effects.gradientLength))
        dc.Blend(*fill, whole, rect, 255);
}

} // namespace uikit
