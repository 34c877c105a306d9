/*
 * Lays out one paragraph of wide text with Pango and answers caret, hit-testing, line-movement and
 * selection questions in character indices of the given text. The constructor converts the text,
 * with an optional leading direction mark, builds and configures the layout, and then caches each
 * line's start byte and pixel rows, along with the cursor, word-start and word-end positions.
 * Later queries go between character indices and the layout's byte offsets through ByteOf and
 * IndexOfByte. They add m_Shift, the offset that aligns unwrapped text inside the given width.
 * Draw renders line by line from the same cached lines.
 */
#include "platform/TextLayout.h"

#include "platform/linux/PangoText.h"

#include <fribidi.h>

#include <algorithm>

namespace platform {

using namespace linux_backend;

// The layout was built from `text`, and every byte offset it reports is mapped back through
// `text`, so the two are kept and freed together.
struct TextLayout::Impl {
    PangoText text;
    LayoutPtr layout;
};

TextLayout::TextLayout(const Font& font, std::wstring_view text, const Options& options)
    : m_Impl(std::make_unique<Impl>())
{
    // A direction given is set by a zero-width mark before the text (left-to-right or
    // right-to-left mark), which the layout's own direction finding then follows.
    std::wstring_view mark;
    if (options.direction != TextDirection::Auto)
        mark = options.direction == TextDirection::RightToLeft ? L"\u200F" : L"\u200E";
    // Either 0 or 1 wide characters. The log-attribute walk at the end starts after the mark, so
    // that entry 0 of the text lines up with its first character.
    const int markChars = static_cast<int>(mark.size());
    m_Impl->text = ToPangoText(text, mark);
    const PangoText& shaped = m_Impl->text;
    m_Length = text.size();
    // With Auto, the first letter of the text decides, through DirectionOf. Otherwise the
    // requested direction is kept as given.
    m_RightToLeft =
        (options.direction == TextDirection::Auto ? DirectionOf(text) : options.direction) ==
        TextDirection::RightToLeft;

    m_Impl->layout = MakeLayout(font, shaped);
    PangoLayout* layout = m_Impl->layout.get();
    // In single-paragraph mode, Pango shows paragraph separators in the text as glyphs instead of
    // starting new paragraphs, so the whole text stays one paragraph.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    // A single left tab stop given in pixels (TRUE), which Pango repeats at that interval. A tab
    // width of 0 or less becomes 1.
    PangoTabArray* tabs =
        pango_tab_array_new_with_positions(1, TRUE, PANGO_TAB_LEFT, std::max(1, options.tabWidth));
    pango_layout_set_tabs(layout, tabs);
    pango_tab_array_free(tabs);
    // At least 1, so that the wrap width and the alignment shift below never work with zero or a
    // negative width.
    const int width = std::max(1, options.width);
    const PangoAlignment alignment = options.align == TextAlign::Center  ? PANGO_ALIGN_CENTER
                                     : options.align == TextAlign::Right ? PANGO_ALIGN_RIGHT
                                                                         : PANGO_ALIGN_LEFT;
    // Pango aligns only within a wrap width. Unwrapped text is aligned instead by m_Shift,
    // computed from the measured extents further down.
    if (options.wrap) {
        SetWrapWidth(layout, shaped, width);
        pango_layout_set_alignment(layout, alignment);
    }
    // Holds only for a non-empty range inside the text. For example, from 3 to 3 gives no
    // underline, and to 12 on a 10-character text also gives none.
    const bool underlines =
        options.underlineFrom < options.underlineTo && options.underlineTo <= text.size();
    if (underlines || !options.spans.empty()) {
        PangoAttrList* attributes = pango_layout_get_attributes(layout);
        // The list already on the layout is copied, not changed in place. A new list is made when
        // there is none.
        attributes = attributes ? pango_attr_list_copy(attributes) : pango_attr_list_new();
        // Converts character indices to byte offsets with ByteOf. pango_attr_list_insert takes
        // ownership of the attribute.
        auto add = [&](PangoAttribute* attribute, std::size_t from, std::size_t to) {
            attribute->start_index = static_cast<guint>(ByteOf(from));
            attribute->end_index = static_cast<guint>(ByteOf(to));
            pango_attr_list_insert(attributes, attribute);
        };
        for (const Options::Span& span : options.spans) {
            // Empty, reversed or out-of-range spans are skipped one by one. The remaining spans
            // still apply.
            if (span.from >= span.to || span.to > text.size())
                continue;
            if (span.font != nullptr) {
                add(pango_attr_font_desc_new(span.font->GetDescription()->description), span.from,
                    span.to);
                // Underlining is no part of a font description: said for the span, and only
                // where it differs from the layout's font, so that a composition's underline
                // (added last) is not undone.
                if (span.font->IsUnderline() != font.IsUnderline())
                    add(pango_attr_underline_new(span.font->IsUnderline() ? PANGO_UNDERLINE_SINGLE
                                                                          : PANGO_UNDERLINE_NONE),
                        span.from, span.to);
            }
            // A color of 0 leaves the span's color as it is.
            if (span.color != 0) {
                const auto channel = [&](int shift) {
                    // Multiplying by 257 stretches a byte onto Pango's 16-bit range: 0xFF gives
                    // 65535 and 0x80 gives 32896.
                    return static_cast<guint16>(((span.color >> shift) & 0xFF) * 257);
                };
                add(pango_attr_foreground_new(channel(16), channel(8), channel(0)), span.from,
                    span.to);
                // Alpha is added only when it is not opaque. For example, 0x80FF0000 gives red at
                // alpha 32896, while 0xFF00FF00 gives plain green.
                if ((span.color >> 24) != 0xFF)
                    add(pango_attr_foreground_alpha_new(channel(24)), span.from, span.to);
            }
        }
        if (underlines)
            add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), options.underlineFrom,
                options.underlineTo);
        // The layout takes its own reference to the list, and the unref then drops this function's
        // reference.
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }

    PangoRectangle logical;
    // The logical extents are in pixels. logical.x may be nonzero, and it is included in m_Width.
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    // Shifts only unwrapped text that is narrower than the width. With a width of 200 and text 120
    // wide, Center gives a shift of 40 and Right gives 80. Text as wide as the width or wider
    // keeps a shift of 0.
    if (!options.wrap && logical.width < width) {
        if (options.align == TextAlign::Center)
            m_Shift = (width - logical.width) / 2;
        else if (options.align == TextAlign::Right)
            m_Shift = width - logical.width;
    }
    m_Width = m_Shift + logical.x + logical.width;
    m_Height = logical.height;

    // One Line per layout line. Top is floored and bottom ceiled, so the pixel rows cover the
    // whole line. The do-while relies on Pango giving at least one line, even for empty text.
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoRectangle extents;
        pango_layout_iter_get_line_extents(iter, nullptr, &extents);
        m_Lines.push_back({pango_layout_iter_get_index(iter), PANGO_PIXELS_FLOOR(extents.y),
                           PANGO_PIXELS_CEIL(extents.y + extents.height),
                           PANGO_PIXELS(pango_layout_iter_get_baseline(iter))});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);

    int count = 0;
    // Pango gives one attribute per laid-out character plus one for the end. Here that includes
    // the mark.
    const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(layout, &count);
    m_Cursors.reserve(text.size() + 1);
    // The attributes count the mark and the characters laid out; a dropped character is no
    // position of its own.
    int a = markChars;
    // `a` follows the layout's characters while `i` follows the text. Indices 0 and the text's
    // length are always cursor positions. A character that is not shaped neither becomes a
    // position nor advances `a`.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool inLayout = i == text.size() || shaped.IsShaped(i);
        if (i == 0 || i == text.size() ||
            (inLayout && a < count && attributes[a].is_cursor_position))
            m_Cursors.push_back(i);
        if (inLayout && a < count && attributes[a].is_word_start)
            m_WordStarts.push_back(i);
        if (inLayout && a < count && attributes[a].is_word_end)
            m_WordEnds.push_back(i);
        a += inLayout ? 1 : 0;
    }
}

TextLayout::~TextLayout() = default;

// Only letters count. Digits, spaces and punctuation are skipped, so "12 abc" is left-to-right.
// Text with no letter at all is left-to-right.
TextDirection TextLayout::DirectionOf(std::wstring_view text)
{
    for (const wchar_t c : text) {
        const FriBidiCharType type = fribidi_get_bidi_type(static_cast<FriBidiChar>(c));
        if (FRIBIDI_IS_LETTER(type))
            return FRIBIDI_IS_RTL(type) ? TextDirection::RightToLeft : TextDirection::LeftToRight;
    }
    return TextDirection::LeftToRight;
}

// Lines at or below 0 start at index 0. Lines past the last one are clamped to the last line.
std::size_t TextLayout::LineStart(int line) const
{
    if (line <= 0)
        return 0;
    return IndexOfByte(
        m_Lines[static_cast<std::size_t>(std::min(line, LineCount() - 1))].startByte);
}

int TextLayout::ByteOf(std::size_t at) const
{
    // Indices past the end are clamped to Length(), so they map to the end's byte offset.
    return m_Impl->text.byteOffsets[std::min(at, Length())];
}

std::size_t TextLayout::IndexOfByte(int byte) const
{
    return std::min(m_Impl->text.CharacterAt(byte), Length());
}

// The position is taken at the character's leading edge (FALSE). The line is clamped to the cached
// lines.
int TextLayout::LineIndexOf(std::size_t at) const
{
    const int byte = ByteOf(at);
    int line = 0;
    int x = 0;
    pango_layout_index_to_line_x(m_Impl->layout.get(), byte, FALSE, &line, &x);
    return std::clamp(line, 0, LineCount() - 1);
}

// Uses the strong cursor's x, shifted like the drawn text. The caret is 1 pixel wide and spans the
// cached line's rows.
Rect TextLayout::CaretRect(std::size_t at) const
{
    PangoRectangle strong;
    pango_layout_get_cursor_pos(m_Impl->layout.get(), ByteOf(at), &strong, nullptr);
    const int x = m_Shift + PANGO_PIXELS(strong.x);
    const Line& line = m_Lines[static_cast<std::size_t>(LineIndexOf(at))];
    return {x, line.top, x + 1, line.bottom};
}

// Removes the alignment shift and scales to Pango units. A point in the trailing half of a cluster
// places the caret after the cluster.
std::size_t TextLayout::IndexAt(int x, int y) const
{
    int byte = 0;
    int trailing = 0;
    pango_layout_xy_to_index(m_Impl->layout.get(), (x - m_Shift) * PANGO_SCALE, y * PANGO_SCALE,
                             &byte, &trailing);
    std::size_t at = IndexOfByte(byte);
    if (trailing > 0)
        at = Step(at, true); // past the middle of a cluster: the caret goes after it
    return at;
}

// Returns nullopt when moving up from the first line or down from the last line. Otherwise it hits
// the middle row of the target line at the same x.
std::optional<std::size_t> TextLayout::LineMove(std::size_t at, int x, bool down) const
{
    const int line = LineIndexOf(at) + (down ? 1 : -1);
    if (line < 0 || line >= LineCount())
        return std::nullopt;
    const Line& target = m_Lines[static_cast<std::size_t>(line)];
    std::size_t found = IndexAt(x, (target.top + target.bottom) / 2);
    // A wrapped line ends where the next begins; the caret stays on the line it moved to.
    const auto [first, last] = LineBounds(found);
    // When the index found sits at its line's end, the target line is not the last one and its
    // line is not empty, the index steps back one position.
    if (found == last && line + 1 < LineCount() && found > first)
        found = Step(found, false);
    return found;
}

// Returns the line's first index and the index where the next line starts. For the last line, the
// second value is Length().
std::pair<std::size_t, std::size_t> TextLayout::LineBounds(std::size_t at) const
{
    const auto line = static_cast<std::size_t>(LineIndexOf(at));
    const std::size_t first = IndexOfByte(m_Lines[line].startByte);
    const std::size_t last =
        line + 1 < m_Lines.size() ? IndexOfByte(m_Lines[line + 1].startByte) : Length();
    return {first, last};
}

// Gives one rectangle per x range of each line that the selection touches, clipped to that line's
// bytes. Empty ranges and from ≥ to give no rectangles.
std::vector<Rect> TextLayout::SelectionRects(std::size_t from, std::size_t to) const
{
    std::vector<Rect> rects;
    if (from >= to)
        return rects;
    const int fromByte = ByteOf(from);
    const int toByte = ByteOf(to);
    for (std::size_t i = 0; i < m_Lines.size(); ++i) {
        const int lineStart = m_Lines[i].startByte;
        const int lineEnd = i + 1 < m_Lines.size() ? m_Lines[i + 1].startByte : ByteOf(Length());
        if (toByte <= lineStart || fromByte >= lineEnd)
            continue;
        PangoLayoutLine* line =
            pango_layout_get_line_readonly(m_Impl->layout.get(), static_cast<int>(i));
        int* ranges = nullptr;
        int count = 0;
        // The ranges come as left/right pairs in Pango units. The array belongs to the caller and
        // is freed with g_free.
        pango_layout_line_get_x_ranges(line, std::max(fromByte, lineStart),
                                       std::min(toByte, lineEnd), &ranges, &count);
        for (std::size_t r = 0; r < static_cast<std::size_t>(count); ++r) {
            const int left = m_Shift + PANGO_PIXELS(ranges[2 * r]);
            const int right = m_Shift + PANGO_PIXELS(ranges[2 * r + 1]);
            if (right > left)
                rects.push_back({left, m_Lines[i].top, right, m_Lines[i].bottom});
        }
        g_free(ranges);
    }
    return rects;
}

void TextLayout::Draw(DrawContext& dc, int x, int y, std::uint32_t color) const
{
    const Rect clip = dc.ClipBox();
    cairo_t* cr = dc.m_Context->cr;
    cairo_save(cr);
    SetSourceColor(cr, color, false);
    PangoLayoutIter* iter = pango_layout_get_iter(m_Impl->layout.get());
    std::size_t index = 0;
    // In a do-while, a `continue` still runs the condition, so the iterator advances together with
    // `index` even for lines above the clip. Lines starting below the clip end the loop.
    do {
        const Line& line = m_Lines[index++];
        if (y + line.bottom <= clip.top)
            continue;
        if (y + line.top >= clip.bottom)
            break;
        PangoRectangle extents;
        pango_layout_iter_get_line_extents(iter, nullptr, &extents);
        cairo_move_to(cr, x + m_Shift + PANGO_PIXELS(extents.x), y + line.baseline);
        pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(iter));
    } while (pango_layout_iter_next_line(iter) && index < m_Lines.size());
    pango_layout_iter_free(iter);
    cairo_restore(cr);
}

} // namespace platform
