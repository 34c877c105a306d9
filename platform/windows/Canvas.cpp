/*
 * Draws into a bitmap's 32-bit premultiplied pixels, converting logical coordinates to device
 * pixels by a scale factor. Clipping is a stack of areas, each a device box with an optional byte
 * mask of per-pixel coverage covering that box; rounded clips build such a mask with anti-aliased
 * corners. Each push narrows the area on top, and fills draw only inside the top area, weighting
 * each pixel by its mask value. Pushes and pops must pair up.
 */
#include "platform/windows/Canvas.h"

#include <algorithm>
#include <cmath>

namespace platform::windows_backend {

// Scales each colour channel by alpha and leaves alpha as it is: 0x80FF0000 has alpha 128, and red
// 255 becomes MulDiv255(255, 128) = 128. Fully opaque colours come back unchanged.
std::uint32_t Premultiply(std::uint32_t color)
{
    const std::uint32_t alpha = color >> 24;
    if (alpha == 255)
        return color;
    return (alpha << 24) | (MulDiv255((color >> 16) & 0xFF, alpha) << 16) |
           (MulDiv255((color >> 8) & 0xFF, alpha) << 8) | MulDiv255(color & 0xFF, alpha);
}

Canvas::Canvas(Bitmap& target, double scale)
    : m_Target(target)
    , m_Pixels(reinterpret_cast<std::uint32_t*>(target.Pixels()))
    , m_Width(target.Width())
    , m_Scale(scale > 0 ? scale : 1.0)
{
    // The bottom clip is the whole bitmap with no mask, so Clip() always has an entry and an
    // unmasked fill can take the fast path.
    m_Clips.push_back({{0, 0, target.Width(), target.Height()}, {}});
}

int Canvas::Device(int logical) const
{
    // At scale 1.5, logical 3 gives round(4.5) = 5, since std::round rounds halves away from zero.
    if (m_Scale == 1.0)
        return logical;
    // Far outside any bitmap the value only has to stay outside it, and within an int.
    const double device = std::clamp(std::round(logical * m_Scale), -1e9, 1e9);
    return static_cast<int>(device);
}

Rect Canvas::Device(const Rect& logical) const
{
    return {Device(logical.left), Device(logical.top), Device(logical.right),
            Device(logical.bottom)};
}

void Canvas::PushClip(const Rect& device)
{
    const ClipArea& current = Clip();
    // The new box is the intersection, so clips only ever shrink. When the current area has a
    // mask, the overlapping part of each of its rows is copied into a mask sized to the new box,
    // keeping the coverage inherited from outer rounded clips.
    ClipArea next{Intersect(device, current.box), {}};
    if (!current.mask.empty() && !next.box.IsEmpty()) {
        const int width = next.box.Width();
        next.mask.resize(static_cast<std::size_t>(width) * next.box.Height());
        for (int y = next.box.top; y < next.box.bottom; ++y)
            std::copy_n(current.Row(y) + (next.box.left - current.box.left), width,
                        next.mask.data() + static_cast<std::size_t>(y - next.box.top) * width);
    }
    m_Clips.push_back(std::move(next));
}

namespace {

// How much of the pixel (x, y) lies inside the corner ellipse centred at (cx, cy): 16 x 16
// samples, enough for an edge as smooth as the eye asks of a button's corner.
std::uint8_t CornerCoverage(int x, int y, double cx, double cy, double rx, double ry)
{
    constexpr int kSamples = 16;
    int inside = 0;
    for (int sy = 0; sy < kSamples; ++sy) {
        const double dy = (y + (sy + 0.5) / kSamples - cy) / ry;
        const double dy2 = dy * dy;
        if (dy2 > 1.0)
            continue;
        for (int sx = 0; sx < kSamples; ++sx) {
            const double dx = (x + (sx + 0.5) / kSamples - cx) / rx;
            inside += dx * dx + dy2 <= 1.0 ? 1 : 0;
        }
    }
    // Counts the 256 samples inside the ellipse and scales the count to 0..255, rounding to
    // nearest: all 256 inside gives (65280 + 128) / 256 = 255, and 128 inside gives 128.
    return static_cast<std::uint8_t>((inside * 255 + kSamples * kSamples / 2) /
                                     (kSamples * kSamples));
}

} // namespace

void Canvas::PushRoundClip(double left, double top, double right, double bottom, double rx,
                           double ry)
{
    const Rect outer{static_cast<int>(std::round(left)), static_cast<int>(std::round(top)),
                     static_cast<int>(std::round(right)), static_cast<int>(std::round(bottom))};
    PushClip(outer);
    ClipArea& clip = m_Clips.back();
    if (clip.box.IsEmpty() || rx <= 0 || ry <= 0)
        return;
    const int width = clip.box.Width();
    // Without an inherited mask the box starts fully covered, so only the corner pixels lose
    // coverage below.
    if (clip.mask.empty())
        clip.mask.assign(static_cast<std::size_t>(width) * clip.box.Height(), 255);
    // Only the four corner boxes are partly covered:
    //
    //   +--+--------+--+
    //   |/ |        | \|   each corner box is rx x ry, the ellipse's centre at its inner corner
    //   +--+        +--+
    //   |              |
    //   +--+        +--+
    //   |\ |        | /|
    //   +--+--------+--+
    const double cxs[2] = {left + rx, right - rx};
    const double cys[2] = {top + ry, bottom - ry};
    for (int row = 0; row < 2; ++row) {
        // Each corner box spans from the bounding edge to the ellipse centre on each axis, cut
        // down to the clip box. With top 0 and ry 4, the top row of boxes covers y 0 to 3.
        const int y0 = std::max(clip.box.top, static_cast<int>(std::floor(row ? cys[1] : top)));
        const int y1 =
            std::min(clip.box.bottom, static_cast<int>(std::ceil(row ? bottom : cys[0])));
        for (int column = 0; column < 2; ++column) {
            const int x0 =
                std::max(clip.box.left, static_cast<int>(std::floor(column ? cxs[1] : left)));
            const int x1 =
                std::min(clip.box.right, static_cast<int>(std::ceil(column ? right : cxs[0])));
            for (int y = y0; y < y1; ++y) {
                std::uint8_t* mask =
                    clip.mask.data() + static_cast<std::size_t>(y - clip.box.top) * width;
                for (int x = x0; x < x1; ++x) {
                    // Only past the ellipse's centre on both axes is a pixel in the curve's reach.
                    const double px = x + 0.5;
                    const double py = y + 0.5;
                    const bool inCornerX = column ? px > cxs[1] : px < cxs[0];
                    const bool inCornerY = row ? py > cys[1] : py < cys[0];
                    if (!inCornerX || !inCornerY)
                        continue;
                    const std::uint8_t coverage =
                        CornerCoverage(x, y, cxs[column], cys[row], rx, ry);
                    std::uint8_t& cell = mask[x - clip.box.left];
                    // Multiplying rather than overwriting keeps any coverage already taken away by
                    // an outer rounded clip.
                    cell = static_cast<std::uint8_t>(MulDiv255(cell, coverage));
                }
            }
        }
    }
}

void Canvas::PopClip()
{
    // Never removes the whole-bitmap entry pushed by the constructor, so an extra pop does
    // nothing.
    if (m_Clips.size() > 1)
        m_Clips.pop_back();
}

void Canvas::FillRect(const Rect& device, std::uint32_t premultiplied, Operator op)
{
    const bool opaque = (premultiplied >> 24) == 255;
    if (op == Operator::Over && (premultiplied >> 24) == 0)
        return;
    const int left = Clip().box.left;
    ForEachRow(device, [&](int y, int x0, int x1, const std::uint8_t* clip) {
        std::uint32_t* pixels = Pixels(y);
        // With no mask, an opaque colour or the Source operator sets every pixel in the span to
        // the colour, so plain filling gives the same result as blending.
        if (clip == nullptr && (opaque || op == Operator::Source)) {
            std::fill(pixels + x0, pixels + x1, premultiplied);
            return;
        }
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t coverage = clip ? clip[x - left] : 255;
            pixels[x] = op == Operator::Over ? Over(pixels[x], premultiplied, coverage)
                                             : Replace(pixels[x], premultiplied, coverage);
        }
    });
}

void Canvas::FillCoverage(int left, int top, int width, int height, const std::uint8_t* coverage,
                          std::ptrdiff_t stride, std::uint32_t premultiplied)
{
    const int clipLeft = Clip().box.left;
    ForEachRow({left, top, left + width, top + height},
               [&](int y, int x0, int x1, const std::uint8_t* clip) {
                   std::uint32_t* pixels = Pixels(y);
                   // Offset by -left so that cover[x] reads the column x - left of the coverage
                   // row at y - top; stride may differ from width.
                   const std::uint8_t* cover = coverage + (y - top) * stride - left;
                   for (int x = x0; x < x1; ++x) {
                       std::uint32_t c = cover[x];
                       if (clip != nullptr)
                           c = MulDiv255(c, clip[x - clipLeft]);
                       pixels[x] = Over(pixels[x], premultiplied, c);
                   }
               });
}

} // namespace platform::windows_backend
