#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// 2-D drawing: 32-bit bitmaps (BGRA, colour premultiplied by alpha, rows top-down and packed),
// drawing contexts on them, fonts and text. Colours are 0xAARRGGBB, not premultiplied.
namespace platform {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

// The overlap of two rectangles; empty (all zero) when they do not overlap.
Rect Intersect(const Rect& a, const Rect& b);

class Bitmap {
public:
    // A bitmap of transparent black pixels; null for sizes of 0 or above kMaxBitmapSide.
    static std::unique_ptr<Bitmap> Create(int width, int height);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    std::uint8_t* Pixels() { return m_Pixels; }
    const std::uint8_t* Pixels() const { return m_Pixels; }
    // Premultiplied 0xAARRGGBB of one pixel.
    std::uint32_t PixelAt(int x, int y) const;

    // MUST be called after the pixels were written directly and before the bitmap is drawn
    // again (the drawing library caches what it last saw).
    void PixelsChanged();

    // Writes a PNG (straight alpha); for diagnostics and reference images.
    bool SavePng(const std::wstring& path) const;

    struct Surface;
    Surface* GetSurface() const { return m_Surface; }

    static constexpr int kMaxBitmapSide = 16384;

private:
    Bitmap(Surface* surface, int width, int height);
    Surface* m_Surface;
    std::uint8_t* m_Pixels;
    int m_Width;
    int m_Height;
};

// Pen styles by their customary numbers.
enum class PenStyle { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Null = 5 };

struct Pen {
    int width = 1;
    std::uint32_t color = 0xFF000000;
    PenStyle style = PenStyle::Solid;
};

struct FontMetrics {
    int height = 0; // ascent + descent
    int ascent = 0;
    int descent = 0;
    int averageCharWidth = 0;
    int maxCharWidth = 0;
    int externalLeading = 0;
};

class Font {
public:
    // `pixelSize` is the height of the characters (the em) in pixels; weights run 100..1000
    // (400 normal, 700 bold). Null when the description can't make a font.
    static std::unique_ptr<Font> Create(std::wstring_view face, int pixelSize, int weight,
                                        bool italic, bool underline);
    // The desktop's user-interface font.
    static std::unique_ptr<Font> CreateDefault();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::wstring& Face() const { return m_Face; }
    int PixelSize() const { return m_PixelSize; }
    int Weight() const { return m_Weight; }
    bool IsItalic() const { return m_Italic; }
    bool IsUnderline() const { return m_Underline; }

    // Measured on first use.
    const FontMetrics& Metrics() const;

    struct Description;
    const Description* GetDescription() const { return m_Description; }

private:
    Font(Description* description, std::wstring face, int pixelSize, int weight, bool italic,
         bool underline);
    Description* m_Description;
    std::wstring m_Face;
    int m_PixelSize;
    int m_Weight;
    bool m_Italic;
    bool m_Underline;
    mutable std::unique_ptr<FontMetrics> m_Metrics;
};

// Text format flags, with their customary values.
enum TextFormat : unsigned {
    kTextLeft = 0x0,
    kTextCenter = 0x1,
    kTextRight = 0x2,
    kTextVCenter = 0x4, // single line only
    kTextBottom = 0x8,  // single line only
    kTextWordBreak = 0x10,
    kTextSingleLine = 0x20,
    kTextNoClip = 0x100,
    kTextCalcRect = 0x400, // measure only: the rectangle's right and bottom are set
    kTextNoPrefix = 0x800, // without it "&x" underlines x and "&&" is "&"
    kTextEndEllipsis = 0x8000,
};

struct TextSize {
    int width = 0;
    int height = 0;
    int baseline = 0; // from the top
};

// The width and height of one line of text, drawn without any format.
TextSize MeasureTextLine(const Font& font, std::wstring_view text);

// The extent of text laid out in `rect` with the TextFormat flags, from the rectangle's
// left-top corner: what DrawContext::Text with kTextCalcRect gives.
Rect MeasureText(const Font& font, std::wstring_view text, const Rect& rect, unsigned format);

// How many characters of `text`, from its start, fit in `maxWidth` pixels on one line.
std::size_t FitTextLine(const Font& font, std::wstring_view text, int maxWidth);

// A drawing context on a bitmap; every operation is clipped to the bitmap and to the clip
// rectangles pushed.
class DrawContext {
public:
    explicit DrawContext(Bitmap& target);
    ~DrawContext();
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    Bitmap& Target() { return m_Target; }

    // Narrows the clip to `rect` until the matching PopClip.
    void PushClip(const Rect& rect);
    void PopClip();
    Rect ClipBox() const;

    // Fills with a colour, blended over what is there unless it is opaque.
    void Fill(const Rect& rect, std::uint32_t color);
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
    Bitmap& m_Target;
    Context* m_Context;
    int m_ClipDepth = 0;
};

} // namespace platform
