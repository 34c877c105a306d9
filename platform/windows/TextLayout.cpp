/*
 * Lays out one paragraph through DirectWrite and answers caret, hit-test, line and selection
 * queries in character indices. The constructor shapes the text, builds a LayoutSpec from the
 * options, and keeps the laid-out result together with pixel-rounded lines, caret stops and word
 * boundaries. Every query converts between character indices and shaped-text positions through
 * ByteOf and IndexOfByte, both clamped to the text's length. Queries also add m_Shift, the offset
 * that aligns unwrapped text. When no layout was made, queries fall back to index 0, one empty
 * line or no rectangles.
 */
#include "platform/TextLayout.h"

#include "platform/windows/DirectWriteText.h"
#include "platform/windows/TextBoundaries.h"

#include <algorithm>

// A paragraph laid out by DirectWrite. Carets, hit-testing and selections are found from the
// glyph runs the layout draws (their positions, advances and cluster maps), so they agree with
// what is drawn, with no call on the layout's own hit-testing (which Wine lacks).
namespace platform {

using namespace windows_backend;

// Holds the shaped text that every index conversion reads and the shared layout, which is checked
// for null before each use.
struct TextLayout::Impl {
    ShapedText text;
    std::shared_ptr<LaidOutText> laidOut;
};

TextLayout::TextLayout(const Font& font, std::wstring_view text, const Options& options)
    : m_Impl(std::make_unique<Impl>())
{
    m_Impl->text = ToShapedText(text, true);
    const ShapedText& shaped = m_Impl->text;
    m_Length = text.size();
    m_RightToLeft =
        (options.direction == TextDirection::Auto ? DirectionOf(text) : options.direction) ==
        TextDirection::RightToLeft;
    // A width below 1 becomes 1. It is the wrapping width and, for unwrapped text, the box that
    // alignment is measured against.
    const int width = std::max(1, options.width);

    LayoutSpec spec;
    spec.font = &font;
    spec.text = shaped.text;
    spec.wrap = options.wrap;
    spec.width = options.wrap ? static_cast<float>(width) : 0;
    spec.align = options.wrap ? options.align : TextAlign::Left;
    spec.rightToLeft = m_RightToLeft;
    spec.tabWidth = static_cast<float>(std::max(1, options.tabWidth));
    for (const Options::Span& span : options.spans) {
        // Empty, reversed or out-of-range spans are dropped rather than clamped.
        if (span.from >= span.to || span.to > text.size())
            continue;
        spec.ranges.push_back({static_cast<std::uint32_t>(ByteOf(span.from)),
                               static_cast<std::uint32_t>(ByteOf(span.to)), span.font, span.color,
                               -1});
    }
    // The composition's underline goes last, over whatever the spans said.
    if (options.underlineFrom < options.underlineTo && options.underlineTo <= text.size())
        spec.ranges.push_back({static_cast<std::uint32_t>(ByteOf(options.underlineFrom)),
                               static_cast<std::uint32_t>(ByteOf(options.underlineTo)), nullptr, 0,
                               1});
    m_Impl->laidOut = LaidOutText::Create(spec);
    const LaidOutText* laid = m_Impl->laidOut.get();

    if (laid != nullptr) {
        const int logicalLeft = FloorPixels(laid->Left());
        const int logicalWidth = CeilPixels(laid->Left() + laid->Width()) - logicalLeft;
        // Wrapped text is aligned by the layout itself; unwrapped text narrower than the box is
        // moved by m_Shift. For example, width 100 and logical width 41 give 29 when centred or 59
        // when right-aligned.
        if (!options.wrap && logicalWidth < width) {
            if (options.align == TextAlign::Center)
                m_Shift = (width - logicalWidth) / 2;
            else if (options.align == TextAlign::Right)
                m_Shift = width - logicalWidth;
        }
        m_Width = m_Shift + logicalLeft + logicalWidth;
        m_Height = CeilPixels(laid->Height());
        for (const PlacedLine& line : laid->Lines())
            m_Lines.push_back({static_cast<int>(line.start), FloorPixels(line.top),
                               CeilPixels(line.bottom), RoundPixels(line.baseline)});
    }
    // There is always at least one line, so the m_Lines lookups in the queries need no empty
    // check.
    if (m_Lines.empty())
        m_Lines.push_back({0, 0, 0, 0});

    m_Cursors.reserve(text.size() + 1);
    for (std::size_t i = 0; i <= text.size(); ++i) {
        // A caret stop is placed at each end of the text and at each index that IsShaped accepts
        // and whose shaped position begins a grapheme cluster.
        if (i == 0 || i == text.size() ||
            (shaped.IsShaped(i) && shaped.clusterStarts[shaped.offsets[i]]))
            m_Cursors.push_back(i);
    }
    // Words are found in the shaped text, so their unit positions are mapped back to indices.
    const WordBoundaries words = FindWords(shaped.text);
    for (const std::size_t start : words.starts)
        m_WordStarts.push_back(IndexOfByte(static_cast<int>(start)));
    for (const std::size_t end : words.ends)
        m_WordEnds.push_back(IndexOfByte(static_cast<int>(end)));
}

TextLayout::~TextLayout() = default;

TextDirection TextLayout::DirectionOf(std::wstring_view text)
{
    return DirectionOfText(text);
}

std::size_t TextLayout::LineStart(int line) const
{
    // A line past the last is clamped to the last.
    if (line <= 0)
        return 0;
    return IndexOfByte(
        m_Lines[static_cast<std::size_t>(std::min(line, LineCount() - 1))].startByte);
}

// "Bytes" are positions in the text as laid out (UTF-16 code units of the shaped text).
int TextLayout::ByteOf(std::size_t at) const
{
    return static_cast<int>(m_Impl->text.offsets[std::min(at, Length())]);
}

std::size_t TextLayout::IndexOfByte(int byte) const
{
    // A negative position counts as 0, and the result never exceeds Length().
    return std::min(m_Impl->text.CharacterAt(static_cast<std::uint32_t>(std::max(0, byte))),
                    Length());
}

int TextLayout::LineIndexOf(std::size_t at) const
{
    if (!m_Impl->laidOut)
        return 0;
    const int line = m_Impl->laidOut->LineOf(static_cast<std::uint32_t>(ByteOf(at)));
    // The layout's answer is clamped so that it can index m_Lines.
    return std::clamp(line, 0, LineCount() - 1);
}

Rect TextLayout::CaretRect(std::size_t at) const
{
    // Without a layout the caret sits at m_Shift. The rectangle is one pixel wide and spans its
    // line's height.
    const int x = m_Shift + (m_Impl->laidOut ? RoundPixels(m_Impl->laidOut->CaretX(
                                                   static_cast<std::uint32_t>(ByteOf(at))))
                                             : 0);
    const Line& line = m_Lines[static_cast<std::size_t>(LineIndexOf(at))];
    return {x, line.top, x + 1, line.bottom};
}

std::size_t TextLayout::IndexAt(int x, int y) const
{
    if (!m_Impl->laidOut)
        return 0;
    // Above the first line is on it, below the last on that one.
    int line = 0;
    // Takes the first line whose bottom is below y, or the last line if there is none; x is made
    // relative to the layout by removing m_Shift.
    while (line + 1 < LineCount() && y >= m_Lines[static_cast<std::size_t>(line)].bottom)
        ++line;
    const std::uint32_t position = m_Impl->laidOut->PositionAt(
        line, static_cast<float>(x - m_Shift), m_Impl->text.clusterStarts);
    return IndexOfByte(static_cast<int>(position));
}

std::optional<std::size_t> TextLayout::LineMove(std::size_t at, int x, bool down) const
{
    const int line = LineIndexOf(at) + (down ? 1 : -1);
    // Moving above the first line or below the last gives nullopt.
    if (line < 0 || line >= LineCount())
        return std::nullopt;
    const Line& target = m_Lines[static_cast<std::size_t>(line)];
    std::size_t found = IndexAt(x, (target.top + target.bottom) / 2);
    // A wrapped line ends where the next begins; the caret stays on the line it moved to.
    const auto [first, last] = LineBounds(found);
    // A hit at a wrapped line's end is the next line's start, which LineIndexOf places on the next
    // line, so it steps back one stop. The last line and an empty line are left as they are.
    if (found == last && line + 1 < LineCount() && found > first)
        found = Step(found, false);
    return found;
}

std::pair<std::size_t, std::size_t> TextLayout::LineBounds(std::size_t at) const
{
    const auto line = static_cast<std::size_t>(LineIndexOf(at));
    const std::size_t first = IndexOfByte(m_Lines[line].startByte);
    // The final line runs to the text's end.
    const std::size_t last =
        line + 1 < m_Lines.size() ? IndexOfByte(m_Lines[line + 1].startByte) : Length();
    return {first, last};
}

std::vector<Rect> TextLayout::SelectionRects(std::size_t from, std::size_t to) const
{
    std::vector<Rect> rects;
    // An empty or reversed range, or no layout, gives no rectangles.
    if (from >= to || !m_Impl->laidOut)
        return rects;
    const auto fromByte = static_cast<std::uint32_t>(ByteOf(from));
    const auto toByte = static_cast<std::uint32_t>(ByteOf(to));
    for (std::size_t i = 0; i < m_Lines.size(); ++i) {
        for (const auto& [left, right] :
             m_Impl->laidOut->Ranges(static_cast<int>(i), fromByte, toByte)) {
            const int x0 = m_Shift + RoundPixels(left);
            const int x1 = m_Shift + RoundPixels(right);
            // Pieces that round to zero width are dropped.
            if (x1 > x0)
                rects.push_back({x0, m_Lines[i].top, x1, m_Lines[i].bottom});
        }
    }
    return rects;
}

void TextLayout::Draw(DrawContext& dc, int x, int y, std::uint32_t color) const
{
    // Without a layout nothing is drawn; otherwise the alignment shift is added to x.
    if (m_Impl->laidOut)
        m_Impl->laidOut->Draw(dc.m_Context->canvas, x + m_Shift, y, color);
}

} // namespace platform
