#pragma once

#include "platform/Bitmap.h"
#include "platform/DrawContext.h"
#include "platform/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Internal to the Windows backend: the pixels a drawing context works on, its clip, and the
// compositing of premultiplied BGRA that every drawing operation ends in. Coordinates here are
// device pixels (the bitmap's); the drawing context converts from its logical ones.
namespace platform::windows_backend {

// 0xAARRGGBB to premultiplied, as the bitmap stores it.
std::uint32_t Premultiply(std::uint32_t color);

// x * y / 255, rounded, for 8-bit values.
inline std::uint32_t MulDiv255(std::uint32_t x, std::uint32_t y)
{
    const std::uint32_t product = x * y + 128;
    return (product + (product >> 8)) >> 8;
}

// Every channel of a pixel times `factor` / 255, rounded: the red and blue channels, then the
// alpha and green ones, each pair at once in 16-bit lanes that cannot overflow.
inline std::uint32_t ScalePixel(std::uint32_t pixel, std::uint32_t factor)
{
    std::uint32_t redBlue = (pixel & 0xFF00FF) * factor + 0x800080;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
    std::uint32_t alphaGreen = ((pixel >> 8) & 0xFF00FF) * factor + 0x800080;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xFF00FF)) & 0xFF00FF00;
    return redBlue | alphaGreen;
}

// A premultiplied source pixel at `coverage` over the destination pixel.
inline std::uint32_t Over(std::uint32_t destination, std::uint32_t source, std::uint32_t coverage)
{
    if (coverage == 0)
        return destination;
    if (coverage != 255)
        source = ScalePixel(source, coverage);
    const std::uint32_t keep = 255 - (source >> 24);
    if (keep == 0)
        return source;
    return source + ScalePixel(destination, keep);
}

// The source replacing the destination where covered, and mixed with it at the edges.
inline std::uint32_t Replace(std::uint32_t destination, std::uint32_t source,
                             std::uint32_t coverage)
{
    if (coverage == 255)
        return source;
    if (coverage == 0)
        return destination;
    return ScalePixel(source, coverage) + ScalePixel(destination, 255 - coverage);
}

enum class Operator { Over, Source };

// The current clip: a rectangle, and within it a coverage mask when a rounded clip is in force.
struct ClipArea {
    Rect box;
    std::vector<std::uint8_t> mask; // box.Width() x box.Height(); empty: all of the box

    const std::uint8_t* Row(int y) const
    {
        return mask.empty() ? nullptr
                            : mask.data() + static_cast<std::size_t>(y - box.top) * box.Width();
    }
};

class Canvas {
public:
    Canvas(Bitmap& target, double scale);

    Bitmap& Target() { return m_Target; }
    double Scale() const { return m_Scale; }
    // A logical coordinate on the device: edges of neighbouring rectangles meet exactly.
    int Device(int logical) const;
    Rect Device(const Rect& logical) const;

    void PushClip(const Rect& device);
    // The rectangle (device pixels, fractional) with corners that are quarters of an ellipse of
    // radii rx, ry, antialiased.
    void PushRoundClip(double left, double top, double right, double bottom, double rx, double ry);
    void PopClip();
    const ClipArea& Clip() const { return m_Clips.back(); }

    // Calls row(y, x0, x1, clipRow) for each row of `device` within the clip: pixels x0..x1-1,
    // clipRow the clip's coverage of row y indexed from x = Clip().box.left (null: full).
    template <typename RowFunction>
    void ForEachRow(const Rect& device, RowFunction row) const
    {
        const ClipArea& clip = Clip();
        const Rect area = Intersect(device, clip.box);
        if (area.IsEmpty())
            return;
        for (int y = area.top; y < area.bottom; ++y)
            row(y, area.left, area.right, clip.Row(y));
    }

    std::uint32_t* Pixels(int y) { return m_Pixels + static_cast<std::size_t>(y) * m_Width; }

    void FillRect(const Rect& device, std::uint32_t premultiplied, Operator op);
    // A coverage map (one byte a pixel, `stride` bytes a row) whose top-left pixel is at
    // (left, top), times the colour, over the target.
    void FillCoverage(int left, int top, int width, int height, const std::uint8_t* coverage,
                      std::ptrdiff_t stride, std::uint32_t premultiplied);

private:
    Bitmap& m_Target;
    std::uint32_t* m_Pixels;
    int m_Width;
    double m_Scale;
    std::vector<ClipArea> m_Clips;
};

} // namespace platform::windows_backend
