#pragma once

#include "platform/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Fonts, their metrics, and measuring text.
namespace platform {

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

// Where a caret may stand in `text`: between grapheme clusters (a combined character or an
// emoji sequence is one step), as character indices from 0 to text.size().
std::vector<std::size_t> CursorPositions(const Font& font, std::wstring_view text);
// The x of the caret before character `at` in one line of `text` drawn without format.
int CaretX(const Font& font, std::wstring_view text, std::size_t at);
// The caret position nearest to `x` in one line of `text`.
std::size_t CaretAt(const Font& font, std::wstring_view text, int x);

// How many characters of `text`, from its start, fit in `maxWidth` pixels on one line.
std::size_t FitTextLine(const Font& font, std::wstring_view text, int maxWidth);

// Loads what the first font and the first layout of a process wait for (the system's list of
// fonts, the fallback fonts of other scripts), so that a window's first paint finds it ready
// when this ran on a thread of its own meanwhile. Safe on any thread, beside any other use.
void PrepareFonts();

} // namespace platform
