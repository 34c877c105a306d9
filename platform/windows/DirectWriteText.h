#pragma once

#include "platform/DrawContext.h"
#include "platform/Font.h"
#include "platform/TextLayout.h"
#include "platform/windows/Canvas.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <dwrite_2.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Internal to the Windows backend: text laid out by DirectWrite and drawn by our own renderer
// into the drawing context's pixels. What the drawing context, the measuring functions and the
// text layouts share.
namespace platform {

namespace windows_backend {

// A reference to a COM object, released with it.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr& other)
        : m_Object(other.m_Object)
    {
        if (m_Object != nullptr)
            m_Object->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept
        : m_Object(other.m_Object)
    {
        other.m_Object = nullptr;
    }
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(m_Object, other.m_Object);
        return *this;
    }
    ~ComPtr()
    {
        if (m_Object != nullptr)
            m_Object->Release();
    }
    // Takes a reference of its own.
    static ComPtr Share(T* object)
    {
        ComPtr shared;
        shared.m_Object = object;
        if (object != nullptr)
            object->AddRef();
        return shared;
    }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    // For the functions that hand out a new reference: releases the one held first.
    T** Receive()
    {
        *this = ComPtr();
        return &m_Object;
    }

private:
    T* m_Object = nullptr;
};

// The process's DirectWrite factory (shared, usable from any thread); null when the system
// has none.
IDWriteFactory2* Factory();

// Where the layouts find the characters their font lacks; null for the system's own.
IDWriteFontFallback* FontFallback();

} // namespace windows_backend

struct Font::Description {
    std::wstring family; // as given, or the desktop's font for an empty name
    float size;          // pixels
    DWRITE_FONT_WEIGHT weight;
    DWRITE_FONT_STYLE style;
    windows_backend::ComPtr<IDWriteTextFormat> format;
};

struct DrawContext::Context {
    windows_backend::Canvas canvas;
};

namespace windows_backend {

// Text as a layout takes it, bounded so that hostile text costs what ordinary text does: a
// grapheme cluster keeps its first kMaxClusterCharacters characters (more than any script or
// emoji sequence uses; shaping time grows with the square of a cluster's length) and a layout
// its first kMaxLayoutCharacters. A dropped character takes up no place: it begins where the
// next character kept does, so every position of the given text still maps to one of the
// layout's (CharacterAt maps back to the character kept). A NUL is given as U+FFFD, and in one
// paragraph the line and paragraph separators as spaces (drawn, not obeyed).
struct ShapedText {
    static constexpr std::size_t kMaxClusterCharacters = 32;
    static constexpr std::size_t kMaxLayoutCharacters = 4096;

    std::wstring text;
    std::vector<std::uint32_t> offsets; // one per character of the given text, and one after
    std::vector<bool> clusterStarts;    // one per character of `text`

    bool IsShaped(std::size_t at) const { return offsets[at + 1] > offsets[at]; }
    // The character of the given text that begins at `position` (its length at the end).
    std::size_t CharacterAt(std::uint32_t position) const;
};
ShapedText ToShapedText(std::wstring_view text, bool oneParagraph);

// What a layout is asked for. Positions and ranges are in the shaped text.
struct LayoutSpec {
    const Font* font = nullptr;
    std::wstring_view text;
    float width = 0; // the width lines wrap at (wrap) or align in; 0: as wide as the text
    bool wrap = false;
    TextAlign align = TextAlign::Left; // mirrored for right-to-left text
    bool rightToLeft = false;
    float tabWidth = 0; // 0: the library's own tab stops
    struct Range {
        std::uint32_t from = 0;
        std::uint32_t to = 0;
        const Font* font = nullptr; // null: the layout's
        std::uint32_t color = 0;    // 0: the colour drawn with
        int underline = -1;         // -1: as the font says; 0 or 1: off or on
    };
    std::vector<Range> ranges;
};

// One run of glyphs as the layout placed it, with what drawing it last produced.
struct PlacedRun {
    ComPtr<IDWriteFontFace> face;
    float emSize = 0;
    float x = 0; // baseline origin; the right end of a right-to-left run
    float y = 0;
    std::uint32_t bidiLevel = 0;
    bool sideways = false;
    std::vector<UINT16> glyphs;
    std::vector<float> advances;
    std::vector<DWRITE_GLYPH_OFFSET> offsets;
    std::vector<UINT16> clusterMap;
    std::uint32_t textPosition = 0;
    std::uint32_t textLength = 0;
    std::uint32_t color = 0; // 0: the colour drawn with
    int line = 0;

    // The coverage of the glyphs for the last scale and subpixel offset drawn at.
    struct Coverage {
        double scale = 0;
        float subpixel = -1;
        Rect bounds; // from the whole-pixel baseline origin
        std::vector<std::uint8_t> alpha;
    };
    mutable Coverage coverage;
};

struct PlacedUnderline {
    float left;
    float top;
    float right;
    float bottom;
    std::uint32_t color;
};

struct PlacedLine {
    std::uint32_t start;  // in the shaped text
    std::uint32_t length; // with its trailing white space and line break
    std::uint32_t newlineLength;
    float top;
    float bottom;
    float baseline;
};

// Where a character of the shaped text stands: its edge before and after in reading order.
struct CharacterEdges {
    float leading = 0;
    float trailing = 0;
    int line = 0;
    bool placed = false; // false: not drawn (the lines' ends stand for it)
};

// A laid-out text: its lines, its glyph runs as they are drawn, and every character's edges.
// Coordinates are pixels from the layout's top-left corner.
class LaidOutText {
public:
    // Null when the layout could not be made (no DirectWrite, no memory).
    static std::shared_ptr<LaidOutText> Create(const LayoutSpec& spec);

    float Left() const { return m_Left; }
    float Width() const { return m_Width; } // of the widest line, its trailing spaces included
    float Height() const { return m_Height; }
    const std::vector<PlacedLine>& Lines() const { return m_Lines; }
    const std::vector<PlacedRun>& Runs() const { return m_Runs; }
    const std::vector<CharacterEdges>& Edges() const { return m_Edges; }
    bool IsRightToLeft() const { return m_RightToLeft; }

    int LineOf(std::uint32_t position) const;
    // The x of a caret before `position` (in the shaped text).
    float CaretX(std::uint32_t position) const;
    // The position (in the shaped text) of the character edge nearest to x on `line`.
    std::uint32_t PositionAt(int line, float x, const std::vector<bool>& clusterStarts) const;
    // Horizontal ranges covering the characters [from, to) of one line.
    std::vector<std::pair<float, float>> Ranges(int line, std::uint32_t from,
                                                std::uint32_t to) const;

    // Draws the runs (and underlines) whose lines meet the clip, the layout's top-left corner at
    // (x, y) in logical pixels; `color` for the runs without one of their own.
    void Draw(Canvas& canvas, double x, double y, std::uint32_t color) const;

private:
    friend class TextCollector;
    void FindEdges(std::wstring_view text);
    // Where the text of an empty line would begin, by the alignment and the direction.
    float EmptyLineX() const;

    float m_Left = 0;
    float m_Width = 0;
    float m_Height = 0;
    bool m_RightToLeft = false;
    float m_AlignWidth = 0; // the width lines are aligned in
    TextAlign m_Align = TextAlign::Left;
    std::vector<PlacedLine> m_Lines;
    std::vector<PlacedRun> m_Runs;
    std::vector<PlacedUnderline> m_Underlines;
    std::vector<CharacterEdges> m_Edges;
};

// Pixel extents the way the rest of the toolkit counts them: whole pixels that cover the text.
int CeilPixels(float value);
int FloorPixels(float value);
int RoundPixels(float value);

} // namespace windows_backend
} // namespace platform
