#pragma once

#include "platform/DrawContext.h"
#include "platform/Font.h"
#include "platform/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

enum class TextAlign { Left, Center, Right };
enum class TextDirection { Auto, LeftToRight, RightToLeft };

// One paragraph of text laid out in lines: wrapped at word (else character) boundaries to a
// width, or as one line aligned within that width. Right-to-left runs are ordered for display.
// Positions in the text are character indices, from 0 to its length; coordinates are pixels
// from the layout's top-left corner.
class TextLayout {
public:
    struct Options {
        int width = 0;    // the width lines wrap at or align in
        bool wrap = true; // false: one line per paragraph, as wide as it is
        TextAlign align = TextAlign::Left;
        int tabWidth = 48; // tab stops at multiples of this
        // Auto: from the text's first strong character. A piece of a longer paragraph takes
        // the paragraph's.
        TextDirection direction = TextDirection::Auto;
        // Characters drawn underlined (text being composed by an input method).
        std::size_t underlineFrom = 0;
        std::size_t underlineTo = 0;
        // Characters [from, to) in a font of their own (null: the layout's) and a colour of
        // their own (0: the one Draw is given). Lines, carets and hit-testing measure them in
        // that font.
        struct Span {
            std::size_t from = 0;
            std::size_t to = 0;
            const Font* font = nullptr;
            std::uint32_t color = 0;
        };
        std::vector<Span> spans;
    };

    TextLayout(const Font& font, std::wstring_view text, const Options& options);
    // The direction of a paragraph by its first strong character; left to right without one.
    static TextDirection DirectionOf(std::wstring_view text);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    std::size_t Length() const { return m_Length; }
    // The width of the widest line (plus the alignment's shift) and the height of all lines.
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    int LineCount() const { return static_cast<int>(m_Lines.size()); }
    // The first character of a line.
    std::size_t LineStart(int line) const;
    bool IsRightToLeft() const { return m_RightToLeft; }

    // Where a caret may stand: between grapheme clusters, with 0 and Length().
    const std::vector<std::size_t>& CursorPositions() const { return m_Cursors; }
    // The next or previous caret position from `at` in the text's order.
    std::size_t Step(std::size_t at, bool forward) const;
    // The end of the next word or the start of the previous one (the ends when there is none).
    std::size_t WordStep(std::size_t at, bool forward) const;
    // The word around `at`; an empty range when `at` is not in a word.
    std::pair<std::size_t, std::size_t> WordAt(std::size_t at) const;
    // The caret before character `at`: its x, with the top and bottom of its line.
    Rect CaretRect(std::size_t at) const;
    // The caret position nearest to a point.
    std::size_t IndexAt(int x, int y) const;
    // The caret position on the line above or below the one holding `at`, nearest to `x`; none
    // from the first line up or the last line down.
    std::optional<std::size_t> LineMove(std::size_t at, int x, bool down) const;
    // The first character of the line holding `at`, and the end of that line.
    std::pair<std::size_t, std::size_t> LineBounds(std::size_t at) const;
    // Rectangles that cover the characters [from, to).
    std::vector<Rect> SelectionRects(std::size_t from, std::size_t to) const;
    // Draws the lines that meet the context's clip box, the layout's top-left at (x, y).
    void Draw(DrawContext& dc, int x, int y, std::uint32_t color) const;

private:
    struct Line {
        int startByte;
        int top;
        int bottom;
        int baseline;
    };
    int ByteOf(std::size_t at) const;
    std::size_t IndexOfByte(int byte) const;
    int LineIndexOf(std::size_t at) const;
    // The first of the sorted positions after `at` (else the end), the last before it (else 0).
    std::size_t After(const std::vector<std::size_t>& positions, std::size_t at) const;
    static std::size_t Before(const std::vector<std::size_t>& positions, std::size_t at);

    struct Impl;
    std::unique_ptr<Impl> m_Impl;
    std::size_t m_Length = 0; // of the text, in characters
    std::vector<std::size_t> m_Cursors;
    std::vector<std::size_t> m_WordStarts;
    std::vector<std::size_t> m_WordEnds;
    std::vector<Line> m_Lines;
    int m_Shift = 0; // what alignment moves an unwrapped line right by
    bool m_RightToLeft = false;
    int m_Width = 0;
    int m_Height = 0;
};

} // namespace platform
