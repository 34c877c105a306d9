#pragma once

#include "platform/Bitmap.h"
#include "platform/Font.h"
#include "platform/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Drawing on bitmaps. Colours are 0xAARRGGBB, not premultiplied.
namespace platform {

// Pen styles by their customary numbers.
enum class PenStyle { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Null = 5 };

struct Pen {
    int width = 1;
    std::uint32_t color = 0xFF000000;
    PenStyle style = PenStyle::Solid;
};

// A drawing context on a bitmap; every operation is clipped to the bitmap and to the clip
// rectangles pushed. With a scale factor, coordinates are logical pixels and the bitmap holds
// scale times as many: text and shapes are drawn sharp at that resolution, images stretched
// smoothly.
class DrawContext {
public:
    explicit DrawContext(Bitmap& target, double scale = 1.0);
    ~DrawContext();
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    Bitmap& Target() { return m_Target; }

    // Narrows the clip to `rect` until the matching PopClip.
    void PushClip(const Rect& rect);
    // Narrows the clip to `rect` with corners that are quarters of an ellipseWidth by
    // ellipseHeight ellipse (at most the rectangle's own size), edges antialiased, until the
    // matching PopClip. Nests with PushClip either way round.
    void PushRoundClip(const Rect& rect, int ellipseWidth, int ellipseHeight);
    void PopClip();
    Rect ClipBox() const;

    // Fills with a colour, blended over what is there unless it is opaque.
    void Fill(const Rect& rect, std::uint32_t color);
    // Sets the pixels to a colour (transparent ones too), without blending.
    void Clear(const Rect& rect, std::uint32_t color = 0);
    // Draws `from` of `source` into `to`, stretched smoothly when the sizes differ, blended
    // over the target by the source's own alpha times `opacity`. Nothing is drawn when `from`
    // does not lie within the source.
    void Blend(const Bitmap& source, const Rect& from, const Rect& to, std::uint8_t opacity);
    // As Blend, but the source's pixels replace the target's (no blending).
    void Copy(const Bitmap& source, const Rect& from, const Rect& to);
    // Repeats `from` of `source` unscaled over `to`, from its top-left corner; the last row
    // and column of tiles are cut. Blended at `opacity` like Blend, or copied.
    void Tile(const Bitmap& source, const Rect& from, const Rect& to, bool blend,
              std::uint8_t opacity);
    // A linear gradient from `first` to `second` (left to right, or top to bottom when
    // vertical); the colours' alpha is not used.
    void Gradient(const Rect& rect, std::uint32_t first, std::uint32_t second, bool vertical);

    void Line(int x0, int y0, int x1, int y1, const Pen& pen);
    // Outlines; the pen runs inside the rectangle's right and bottom edges.
    void Outline(const Rect& rect, const Pen& pen);
    void RoundOutline(const Rect& rect, int ellipseWidth, int ellipseHeight, const Pen& pen);

    // Draws text with the TextFormat flags, transparently, in an opaque colour. With
    // kTextCalcRect nothing is drawn and `rect` receives the extent.
    void Text(const Font& font, std::wstring_view text, Rect& rect, std::uint32_t color,
              unsigned format);
    // One line of text with its top-left corner at (x, y), without any format.
    void TextLine(const Font& font, std::wstring_view text, int x, int y, std::uint32_t color);

    struct Context;

private:
    friend class TextLayout;
    Bitmap& m_Target;
    Context* m_Context;
    int m_ClipDepth = 0;
};

} // namespace platform
