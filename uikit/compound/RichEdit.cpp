/*
 * Implements a text editor control whose text is one wide string with a parallel list of format
 * runs. The text is cut into blocks, which are whole paragraphs or pieces of long wrapped ones,
 * each with its own layout. Every edit goes through Replace, which records history, edits text and
 * runs, shifts the starts of later blocks and calls Reflow to lay out only the blocks it touched.
 * Changed then refits the view and notifies. Layouts exist only after Arrange sets a non-negative
 * width. An input-method composition is drawn through a separate layout that stands in for the
 * caret's block.
 */
#include "uikit/compound/RichEdit.h"

#include "platform/Utf8.h"
#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/AccessibleText.h"
#include "uikit/core/PaintManager.h"
#include "uikit/layout/ScrollBar.h"

#include <algorithm>

namespace uikit {

namespace {

// The table is built once, on first use, and maps each attribute name to a setter. SetAttribute
// tries it before any other handling.
const AttributeTable<RichEdit>& RichEditAttributes()
{
    static const AttributeTable<RichEdit> table = {
        {L"autovscroll",
         [](RichEdit& e, std::wstring_view v) {
             e.SetAutoVerticalScroll(ParseBool(v));
         }},
        {L"autohscroll",
         [](RichEdit& e, std::wstring_view v) {
             e.SetAutoHorizontalScroll(ParseBool(v));
         }},
        {L"wanttab",
         [](RichEdit& e, std::wstring_view v) {
             e.SetWantTab(ParseBool(v));
         }},
        {L"wantreturn",
         [](RichEdit& e, std::wstring_view v) {
             e.SetWantReturn(ParseBool(v));
         }},
        {L"wantctrlreturn",
         [](RichEdit& e, std::wstring_view v) {
             e.SetWantCtrlReturn(ParseBool(v));
         }},
        {L"transparent",
         [](RichEdit& e, std::wstring_view v) {
             e.SetTransparent(ParseBool(v));
         }},
        {L"rich",
         [](RichEdit& e, std::wstring_view v) {
             e.SetRich(ParseBool(v));
         }},
        {L"readonly",
         [](RichEdit& e, std::wstring_view v) {
             e.SetReadOnly(ParseBool(v));
         }},
        {L"password",
         [](RichEdit& e, std::wstring_view v) {
             e.SetPasswordMode(ParseBool(v));
         }},
        {L"multiline",
         [](RichEdit& e, std::wstring_view v) {
             // Unlike the other flags, any value but exactly "false" turns multi-line on.
             e.SetMultiLine(v != L"false");
         }},
        {L"align",
         [](RichEdit& e, std::wstring_view v) {
             // The three keywords are checked in turn and each match overrides the one before, so
             // "left right" ends as Right. A value with none of them leaves the alignment
             // unchanged.
             if (v.find(L"left") != std::wstring_view::npos)
                 e.SetAlign(platform::TextAlign::Left);
             if (v.find(L"center") != std::wstring_view::npos)
                 e.SetAlign(platform::TextAlign::Center);
             if (v.find(L"right") != std::wstring_view::npos)
                 e.SetAlign(platform::TextAlign::Right);
         }},
        {L"font",
         [](RichEdit& e, std::wstring_view v) {
             e.SetFont(ParseInt(v));
         }},
        {L"textcolor",
         [](RichEdit& e, std::wstring_view v) {
             e.SetTextColor(ParseColorValue(v));
         }},
        {L"textpadding",
         [](RichEdit& e, std::wstring_view v) {
             e.SetTextPadding(ParseRect(v));
         }},
    };
    return table;
}

// Keeps tab and every printable character. It drops C0 controls below 0x20, DEL and the C1 range
// 0x7F–0x9F. Line breaks are handled by Accept before this test.
bool IsTypable(wchar_t c)
{
    return c == L'\t' || !(c < 0x20 || (c >= 0x7F && c < 0xA0));
}

// True for either half of a pair: high surrogates 0xD800–0xDBFF and low surrogates 0xDC00–0xDFFF.
bool IsSurrogate(wchar_t c)
{
    return c >= 0xD800 && c < 0xE000;
}

// A high surrogate followed by a low one: a character beyond the 16-bit plane where wide
// characters are 16 bits. Where they are 32, every surrogate is half of nothing.
bool IsSurrogatePair(wchar_t high, wchar_t low)
{
    return sizeof(wchar_t) == 2 && high >= 0xD800 && high < 0xDC00 && low >= 0xDC00 && low < 0xE000;
}

// Shown uses this for every character in password mode, so that layout offsets still match the
// text.
constexpr wchar_t kPasswordChar = L'*';
// Long paragraphs are laid out in pieces of about this many characters, each starting a
// wrapped line, so that a change lays out again only the piece it is in and the one before.
constexpr std::size_t kPieceChars = 256;
// How far past a piece's end the text is laid out to see whether a line still starts there.
constexpr std::size_t kLookahead = 160;
// Scroll distance of one wheel notch, counted in lines; DoEvent multiplies it by the line height.
constexpr int kWheelLines = 3;

} // namespace

// The block list starts with one empty block. BlockOf, GetTextExtent and Reflow index into it and
// rely on at least one block being present.
RichEdit::RichEdit()
{
    m_Blocks.emplace_back();
}

RichEdit::~RichEdit() = default;

std::wstring_view RichEdit::GetClass() const
{
    return L"RichEdit";
}

void* RichEdit::GetInterface(std::wstring_view name)
{
    return name == L"RichEdit" ? this : Container::GetInterface(name);
}

unsigned RichEdit::GetBehaviourFlags() const
{
    // A disabled box takes neither the cursor nor the tab stop. An enabled one takes the tab stop
    // only when the keyboard is enabled.
    if (!IsEnabled())
        return 0;
    return kFlagSetCursor | (IsKeyboardEnabled() ? unsigned{kFlagTabStop} : 0u);
}

void RichEdit::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    if (SetFromTable(RichEditAttributes(), *this, name, value))
        return;
    // The raw markup is kept beside the parsed text so that SetRich can parse it again.
    if (name == L"text") {
        SetText(value);
        m_MarkupText = std::wstring(value); // read anew if "rich" comes after it
        return;
    }
    if (name == L"hscrollbar")
        SetAutoHorizontalScroll(ParseBool(value)); // a bar to scroll with: lines don't wrap
    // Every name that is not in the table and is not "text" reaches Container, and "hscrollbar"
    // does too after setting the scroll mode.
    Container::SetAttribute(name, value);
}

// ---- the text and its paragraphs ----

void RichEdit::DoInit()
{
    Container::DoInit();
    // Once the control is initialised, a later change of "rich" no longer parses the attribute's
    // markup again.
    m_MarkupText.reset();
}

// Filters text for insertion. kept is the number of characters that stay outside the replaced
// range, and the room is the limit minus kept, never below zero. Example: limit 10 and kept 8 give
// a room of 2, so "abc" yields "ab". When sources is given, it receives the input index of each
// accepted character, for TextRuns::Pick to carry formats.
std::wstring RichEdit::Accept(std::wstring_view text, std::size_t kept,
                              std::vector<std::size_t>* sources) const
{
    const std::size_t limit = static_cast<std::size_t>(m_LimitText);
    const std::size_t room = limit - std::min(kept, limit);
    std::wstring accepted;
    auto take = [&](wchar_t c, std::size_t source) {
        accepted += c;
        if (sources != nullptr)
            sources->push_back(source);
    };
    for (std::size_t i = 0; i < text.size() && accepted.size() < room; ++i) {
        const std::size_t source = i;
        wchar_t c = text[i];
        // CR LF and a lone CR both become one LF. The LF keeps the CR's index as its source.
        if (c == L'\r') {
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            c = L'\n';
        }
        if (c == L'\n') {
            if (!m_MultiLine)
                break; // one line: what follows the first line break is not taken
            take(c, source);
            continue;
        }
        // A high surrogate followed by a low one is taken whole. Any other surrogate becomes one
        // replacement character.
        if (IsSurrogate(c)) {
            if (i + 1 < text.size() && IsSurrogatePair(c, text[i + 1])) {
                if (accepted.size() + 2 > room)
                    break; // the limit does not part a pair
                take(c, source);
                ++i;
                take(text[i], i);
            } else {
                take(platform::kReplacementCharacter, source); // half a character is none
            }
            continue;
        }
        // Anything else that is not typable is dropped without using up room.
        if (IsTypable(c))
            take(c, source);
    }
    return accepted;
}

void RichEdit::SetText(std::wstring_view text)
{
    // Plain mode takes the text literally, tags and all. Rich mode parses the tags into text and
    // runs first.
    if (!m_Rich) {
        SetContent(text, {});
        return;
    }
    const TaggedText parsed = ParseTaggedText(text);
    SetContent(parsed.text, parsed.runs);
}

// Replaces everything. It drops any composition, the kept markup and all undo history, and resets
// the caret, the scroll and the goal column, so this change can't be undone. With no runs, the
// whole text gets one default run.
void RichEdit::SetContent(std::wstring_view text, const std::vector<TextRun>& runs)
{
    m_Composition.clear();
    m_ComposedLayout.reset();
    m_MarkupText.reset();
    if (runs.empty()) {
        m_Text = Accept(text, 0);
        m_Runs.Assign({}, m_Text.size());
    } else {
        std::vector<std::size_t> sources;
        m_Text = Accept(text, 0, &sources);
        m_Runs.Assign(TextRuns::Pick(runs, sources), m_Text.size());
    }
    m_History.Clear();
    LayOutAll();
    // The caret and the anchor go back to the start, whatever their positions in the old text
    // were.
    m_Caret = m_Anchor = 0;
    m_Scroll = {};
    m_GoalX = -1;
    UpdateView();
    Invalidate();
    NotifyAccessible(AccessibleChange::Text);
}

std::wstring RichEdit::GetTaggedText() const
{
    // In plain mode the text is written with no runs, so no formatting tags come out.
    return ToTaggedText(m_Text, m_Rich ? m_Runs.Runs() : std::vector<TextRun>{});
}

void RichEdit::AppendText(std::wstring_view text)
{
    // The room is measured against the current text length, and nothing already in the box is
    // dropped.
    const TaggedText added = m_Rich ? ParseTaggedText(text) : TaggedText{std::wstring(text), {}};
    std::vector<std::size_t> sources;
    const std::wstring accepted = Accept(added.text, m_Text.size(), &sources);
    // When nothing fits, the text, the caret and the history are left as they were.
    if (accepted.empty())
        return;
    // Plain text goes on in the format the text ends in; tagged text is as its tags say.
    const std::vector<TextRun> runs =
        added.runs.empty()
            ? std::vector<TextRun>{{TypingFormat(m_Text.size(), m_Text.size()), accepted.size()}}
            : TextRuns::Pick(added.runs, sources);
    Replace(m_Text.size(), m_Text.size(), accepted, &runs);
    // The caret moves to the end even if it was elsewhere, and the append is recorded in the undo
    // history through Replace.
    m_Caret = m_Anchor = m_Text.size();
    Changed();
}

const RunFormat& RichEdit::TypingFormat(std::size_t from, std::size_t to) const
{
    // A replaced range takes the format of its first character. An insertion point takes the
    // format of the character before it, or of position 0 at the start. Example: a caret at 5 with
    // no selection gives the format of character 4.
    return m_Runs.FormatOf(from < to || from == 0 ? from : from - 1);
}

// Core of every edit. It finds blocks first..last (exclusive) that cover from..to, edits the text
// and runs, shifts later blocks by the length change and reflows only the touched range. Example:
// deleting 3 characters inside a block at 512 of length 200 reflows up to the old end 712, now
// 709, and every later block starts 3 earlier.
void RichEdit::Replace(std::size_t from, std::size_t to, std::wstring_view text,
                       const std::vector<TextRun>* runs)
{
    std::size_t first = BlockOf(from);
    // A change in the first line of a piece may pull words up to the line before it, the last
    // of the piece before.
    if (first > 0 && m_Blocks[first - 1].continues)
        --first;
    // end is the old end of the last touched block, and Reflow needs to reach at least that point
    // in the new text.
    const std::size_t last = BlockOf(to) + 1;
    const std::size_t end = m_Blocks[last - 1].start + m_Blocks[last - 1].length;
    // The history gets the old text of the range with the selection from before the change. An
    // undo or redo that is being replayed is not recorded again.
    if (!m_Replaying)
        m_History.Record(from, std::wstring_view(m_Text).substr(from, to - from), text, m_Anchor,
                         m_Caret);
    // Without given runs, the inserted text takes the single format that TypingFormat picks.
    const std::vector<TextRun> inserted =
        runs != nullptr ? *runs : std::vector<TextRun>{{TypingFormat(from, to), text.size()}};
    m_Text.replace(from, to - from, text);
    m_Runs.Replace(from, to, inserted);
    m_MarkupText.reset();
    const std::ptrdiff_t delta =
        static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(to - from);
    // Later blocks keep their layouts and only move. Reflow decides whether they still start
    // lines.
    for (std::size_t i = last; i < m_Blocks.size(); ++i)
        m_Blocks[i].start =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m_Blocks[i].start) + delta);
    Reflow(first, last, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(end) + delta));
}

void RichEdit::LayOutAll()
{
    m_Blocks.clear();
    // A single placeholder block spans the text, so Reflow rebuilds every paragraph from offset 0.
    m_Blocks.emplace_back().length = m_Text.size();
    Reflow(0, 1, m_Text.size());
}

// Rebuilds blocks from the start of block first, paragraph by paragraph. It stops when a paragraph
// reaches end or when FlowParagraph finds that an old piece still starts a line. tail advances
// past each old block the new ones replace, and old blocks first..tail are then swapped for the
// new ones.
void RichEdit::Reflow(std::size_t first, std::size_t last, std::size_t end)
{
    std::vector<Block> made;
    std::size_t tail = last;
    // The start can be in the middle of a paragraph, at a piece after a line break; FlowParagraph
    // looks back for the paragraph's start itself.
    std::size_t from = m_Blocks[first].start;
    while (true) {
        std::size_t to = m_Text.find(L'\n', from);
        if (to == std::wstring::npos)
            to = m_Text.size();
        // True means the old blocks from tail on are still valid, so the rebuild ends here.
        if (FlowParagraph(from, to, end, tail, made))
            break;
        // Laid out to the paragraph's end: its old pieces go.
        while (tail < m_Blocks.size() && m_Blocks[tail].start <= to)
            ++tail;
        // Old blocks that start at or before this paragraph's newline belong to it and were
        // consumed by the loop above; the next paragraph starts after the newline.
        if (to >= end)
            break;
        from = to + 1;
    }
    const auto at = m_Blocks.begin() + static_cast<std::ptrdiff_t>(first);
    m_Blocks.erase(at, m_Blocks.begin() + static_cast<std::ptrdiff_t>(tail));
    m_Blocks.insert(m_Blocks.begin() + static_cast<std::ptrdiff_t>(first),
                    std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    // The tops are recomputed only once layouts exist.
    if (m_LaidOutWidth >= 0)
        PlaceBlocks();
}

// Lays out the text from..to, where to is a newline or the end of the text, into made. It returns
// true only when it stopped early because an old piece after the change still begins a line.
// Before the width is known, or when lines don't wrap, each paragraph is one block.
bool RichEdit::FlowParagraph(std::size_t from, std::size_t to, std::size_t end, std::size_t& tail,
                             std::vector<Block>& made) const
{
    const bool laidOut = m_LaidOutWidth >= 0;
    // Every piece takes the direction of the whole paragraph.
    const std::size_t paragraph = from == 0 ? 0 : m_Text.rfind(L'\n', from - 1) + 1;
    // Before the width is known, direction stays Auto and no layout is made.
    const platform::TextDirection direction =
        laidOut ? platform::TextLayout::DirectionOf(Shown(paragraph, to - paragraph))
                : platform::TextDirection::Auto;
    auto add = [&](std::size_t start, std::size_t length, bool continues) {
        Block& block = made.emplace_back();
        block.start = start;
        block.length = length;
        block.continues = continues;
        if (laidOut)
            block.layout = LayOut(start, length, direction);
    };
    // A paragraph without wrapping is one block however long it is, laid out whole once the width
    // is known.
    if (!laidOut || !Wraps()) {
        add(from, to - from, false);
        return false;
    }
    std::size_t start = from;
    while (true) {
        // The rest of the paragraph, up to kPieceChars long, is its final piece and does not
        // continue.
        if (to - start <= kPieceChars) {
            add(start, to - start, false);
            return false;
        }
        // Where an old piece after the change begins, the old lines may go on unchanged: they
        // do when a line of the new text still starts there.
        while (tail < m_Blocks.size() && m_Blocks[tail].start <= start)
            ++tail;
        if (tail < m_Blocks.size()) {
            const std::size_t next = m_Blocks[tail].start;
            // The old piece must lie after the changed text, inside this paragraph and within two
            // pieces of start. The probe lays out from start to 160 characters past it, or to the
            // paragraph's end. If any line after the first begins exactly at the old piece, the
            // boundary still holds.
            if (next >= end && next < to && next - start <= 2 * kPieceChars) {
                const std::size_t probeEnd = std::min(to, next + kLookahead);
                const auto probe = LayOut(start, probeEnd - start, direction);
                for (int line = 1; line < probe->LineCount(); ++line) {
                    if (start + probe->LineStart(line) == next) {
                        add(start, next - start, true);
                        return true;
                    }
                }
            }
        }
        // A piece of about kPieceChars: all its lines but the last, which the text after it
        // might have filled further.
        const auto chunk = LayOut(start, kPieceChars, direction);
        // Example: 256 characters that wrap into four lines, the last starting at offset 230, make
        // a piece of 230 characters, and the next piece starts there. A layout of a single line is
        // cut at 256 exactly.
        const std::size_t cut = chunk->LineCount() >= 2
                                    ? start + chunk->LineStart(chunk->LineCount() - 1)
                                    : start + kPieceChars;
        add(start, cut - start, true);
        start = cut;
    }
}

std::wstring RichEdit::Shown(std::size_t start, std::size_t length) const
{
    // Stars of the same length keep every offset and every block length equal to those in the
    // text.
    if (m_Password)
        return std::wstring(length, kPasswordChar);
    return m_Text.substr(start, length);
}

bool RichEdit::Wraps() const
{
    // Lines wrap only in multi-line mode without horizontal auto-scroll.
    return m_MultiLine && !m_AutoHScroll;
}

std::unique_ptr<platform::TextLayout> RichEdit::LayOut(std::size_t start, std::size_t length,
                                                       platform::TextDirection direction) const
{
    return MakeLayout(Shown(start, length), direction, RunsOf(start, length));
}

std::vector<TextRun> RichEdit::RunsOf(std::size_t start, std::size_t length) const
{
    // Plain mode passes no runs, so the layout uses the control's font alone.
    if (!m_Rich)
        return {};
    return m_Runs.Slice(start, start + length);
}

// Each run with a non-default format becomes a span, with offsets counted from the start of the
// given text. Default runs only advance the offset. The width is at least one because it is -1
// before arrangement. The underline range marks a composition.
std::unique_ptr<platform::TextLayout> RichEdit::MakeLayout(std::wstring_view text,
                                                           platform::TextDirection direction,
                                                           const std::vector<TextRun>& runs,
                                                           std::size_t underlineFrom,
                                                           std::size_t underlineTo) const
{
    platform::TextLayout::Options options;
    std::size_t at = 0;
    for (const TextRun& run : runs) {
        // Runs with the default format add no span, so their text uses the control's font and the
        // colour passed to Draw.
        if (run.format != RunFormat{}) {
            // A disabled box draws all its text in the disabled colour.
            options.spans.push_back(
                {at, at + run.length, FontFor(run.format), IsEnabled() ? run.format.color : 0u});
        }
        at += run.length;
    }
    options.width = std::max(1, m_LaidOutWidth);
    options.wrap = Wraps();
    options.align = m_Align;
    options.direction = direction;
    options.underlineFrom = underlineFrom;
    options.underlineTo = underlineTo;
    return std::make_unique<platform::TextLayout>(TextFont(), text, options);
}

// Stacks the blocks from 0. A block without a layout counts as one line height.
void RichEdit::PlaceBlocks()
{
    int top = 0;
    for (Block& block : m_Blocks) {
        block.top = top;
        top += block.layout ? block.layout->Height() : LineHeight();
    }
}

// Returns the last block starting at or before at, or 0. A piece boundary belongs to the later
// piece. Example: with starts {0,230,460}, 229 gives 0 and 230 gives 1.
std::size_t RichEdit::BlockOf(std::size_t at) const
{
    const auto after =
        std::upper_bound(m_Blocks.begin(), m_Blocks.end(), at,
                         [](std::size_t value, const Block& p) { return value < p.start; });
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - m_Blocks.begin() - 1, 0));
}

// Blocks after the composing block move by how much taller or shorter the composed layout is than
// that block's own layout. The stored tops ignore the composition.
int RichEdit::Top(std::size_t block) const
{
    int top = m_Blocks[block].top;
    if (m_ComposedLayout) {
        const std::size_t composing = BlockOf(GetSelection().first);
        if (block > composing)
            top += m_ComposedLayout->Height() - m_Blocks[composing].layout->Height();
    }
    return top;
}

// The height is the last block's adjusted top plus its height, so a taller composition raises the
// extent.
Size RichEdit::GetTextExtent() const
{
    int width = 0;
    for (const Block& block : m_Blocks)
        width = std::max(width, block.layout ? block.layout->Width() : 0);
    if (m_ComposedLayout)
        width = std::max(width, m_ComposedLayout->Width());
    const Block& last = m_Blocks.back();
    const int height =
        Top(m_Blocks.size() - 1) + (last.layout ? last.layout->Height() : LineHeight());
    return {width, height};
}

// Lists the absolute start of every visual line. A block without a layout counts as one line at
// its start.
std::vector<std::size_t> RichEdit::GetLineStarts() const
{
    std::vector<std::size_t> starts;
    for (const Block& block : m_Blocks) {
        const int lines = block.layout ? block.layout->LineCount() : 1;
        for (int line = 0; line < lines; ++line)
            starts.push_back(block.start + (block.layout ? block.layout->LineStart(line) : 0));
    }
    return starts;
}

// Merges the run's flags into the base font's flags. A run can add bold, italic or underline but
// cannot remove them. It tries the manager's font with those traits, then a font this control made
// before, then a new one cached in m_OwnedFonts. If none can be made, it falls back to the base
// font.
const platform::Font* RichEdit::FontFor(const RunFormat& format) const
{
    // A run font below zero means the control's own font.
    const int id = format.font >= 0 ? format.font : m_Font;
    const FontInfo& info = m_Manager->GetFontInfo(id);
    const bool bold = info.bold || format.bold;
    const bool underline = info.underline || format.underline;
    const bool italic = info.italic || format.italic;
    if (bold == info.bold && underline == info.underline && italic == info.italic)
        return m_Manager->GetFont(id);
    if (const platform::Font* font =
            m_Manager->GetFont(info.face, info.size, bold, underline, italic))
        return font;
    for (const FontInfo& owned : m_OwnedFonts)
        if (owned.Matches(info.face, info.size, bold, underline, italic))
            return owned.font.get();
    auto made = MakeFontInfo(info.face, info.size, bold, underline, italic);
    if (!made)
        return m_Manager->GetFont(id);
    m_OwnedFonts.push_back(std::move(*made));
    return m_OwnedFonts.back().font.get();
}

const platform::Font& RichEdit::TextFont() const
{
    return *m_Manager->GetFont(m_Font);
}

int RichEdit::LineHeight() const
{
    // Before the control has a manager, a line counts as 16 pixels.
    return m_Manager != nullptr ? TextFont().Metrics().height : 16;
}

// ---- view and scrolling ----

Rect RichEdit::TextArea() const
{
    // The content rectangle inset by the text padding; all text coordinates are measured from its
    // top-left corner.
    const Rect content = ContentRect();
    return {content.left + m_TextPadding.left, content.top + m_TextPadding.top,
            content.right - m_TextPadding.right, content.bottom - m_TextPadding.bottom};
}

// Lays everything out again only when the usable width changed. The composition is then rebuilt,
// since it was built from the replaced block layouts. The scroll range is the text extent plus the
// padding.
void RichEdit::Arrange()
{
    if (m_Manager == nullptr)
        return;
    const int width = std::max(1, TextArea().Width());
    if (width != m_LaidOutWidth) {
        m_LaidOutWidth = width;
        LayOutAll();
        // The composition was built from a block layout that has just been replaced.
        if (m_Composition.size() > 0)
            OnComposition();
    }
    const Size extent = GetTextExtent();
    ProcessScrollBar(ContentRect(), extent.cx + m_TextPadding.left + m_TextPadding.right,
                     extent.cy + m_TextPadding.top + m_TextPadding.bottom);
    ClampScroll();
}

void RichEdit::UpdateView()
{
    if (m_Manager == nullptr)
        return;
    // Showing or hiding a scroll bar changes the content rectangle and therefore the width. Up to
    // three passes run until it stops changing.
    for (int pass = 0; pass < 3; ++pass) {
        const Rect view = ContentRect();
        Arrange();
        if (ContentRect() == view)
            break;
    }
}

void RichEdit::ClampScroll()
{
    const Size extent = GetTextExtent();
    const Rect area = TextArea();
    // Example: text 500 high in an area 200 high limits the vertical scroll to 0–300.
    m_Scroll.cx = std::clamp(m_Scroll.cx, 0, std::max(0, extent.cx - area.Width()));
    m_Scroll.cy = std::clamp(m_Scroll.cy, 0, std::max(0, extent.cy - area.Height()));
    if (IsVisibleScrollBar(m_VerticalScrollBar.get()))
        m_VerticalScrollBar->SetScrollPos(m_Scroll.cy);
    if (IsVisibleScrollBar(m_HorizontalScrollBar.get()))
        m_HorizontalScrollBar->SetScrollPos(m_Scroll.cx);
}

void RichEdit::SetScrollPos(Size position)
{
    if (position == m_Scroll)
        return;
    m_Scroll = position;
    ClampScroll();
    Invalidate();
}

// The box is in text coordinates, before scrolling. At the caret inside the composing block, the
// composition cursor inside the composed layout decides it. A block without a layout gives a
// one-pixel box at x 0.
Rect RichEdit::CaretBox(std::size_t at) const
{
    const std::size_t index = BlockOf(at);
    const Block& block = m_Blocks[index];
    const int top = Top(index);
    if (m_ComposedLayout && index == BlockOf(GetSelection().first) && at == m_Caret) {
        const std::size_t offset = GetSelection().first - block.start;
        const Rect box = m_ComposedLayout->CaretRect(offset + m_CompositionCursor);
        return {box.left, top + box.top, box.right, top + box.bottom};
    }
    if (!block.layout)
        return {0, top, 1, top + LineHeight()};
    const Rect box = block.layout->CaretRect(at - block.start);
    return {box.left, top + box.top, box.right, top + box.bottom};
}

// Scrolls as little as shows the whole caret. The top and left checks run last, so they win when
// the caret is larger than the area. Example: an area 100 high, scroll 0 and caret bottom 130 give
// scroll 30. With down false it may only scroll up.
void RichEdit::KeepCaretVisible(bool down)
{
    if (m_Manager == nullptr || m_LaidOutWidth < 0)
        return;
    const Rect area = TextArea();
    const Rect caret = CaretBox(m_Caret);
    Size scroll = m_Scroll;
    if (caret.bottom - scroll.cy > area.Height())
        scroll.cy = caret.bottom - area.Height();
    if (caret.top < scroll.cy)
        scroll.cy = caret.top;
    if (caret.right - scroll.cx > area.Width())
        scroll.cx = caret.right - area.Width();
    if (caret.left < scroll.cx)
        scroll.cx = caret.left;
    if (!down)
        scroll.cy = std::min(scroll.cy, m_Scroll.cy);
    SetScrollPos(scroll);
}

// ---- caret and selection ----

std::pair<std::size_t, std::size_t> RichEdit::GetSelection() const
{
    return {std::min(m_Caret, m_Anchor), std::max(m_Caret, m_Anchor)};
}

void RichEdit::SetSelection(std::size_t anchor, std::size_t caret)
{
    // Both ends are clamped to the text length, and the goal column is dropped.
    m_Anchor = std::min(anchor, m_Text.size());
    m_Caret = std::min(caret, m_Text.size());
    m_GoalX = -1;
    KeepCaretVisible();
    Invalidate();
    NotifyAccessible(AccessibleChange::Text);
}

void RichEdit::MoveCaret(std::size_t at, bool extend)
{
    m_Caret = std::min(at, m_Text.size());
    // Without extend the selection collapses to the caret. MoveCaret leaves m_GoalX alone so that
    // vertical moves can keep it.
    if (!extend)
        m_Anchor = m_Caret;
    KeepCaretVisible();
    Invalidate();
    NotifyAccessible(AccessibleChange::Text);
}

// Moves one cluster, or one word with byWord, through the block's layout.
std::size_t RichEdit::Step(std::size_t at, bool forward, bool byWord) const
{
    const std::size_t index = BlockOf(at);
    const Block& block = m_Blocks[index];
    const std::size_t offset = at - block.start;
    if (!forward && offset == 0) {
        if (index == 0)
            return 0;
        const Block& before = m_Blocks[index - 1];
        // A block that does not continue ends in a newline, and stepping back from the start of
        // the next block crosses it.
        if (!before.continues || !before.layout)
            return at - 1; // over the line break in one step
        // Into the piece before, whose end is where this one starts.
        return before.start + (byWord ? before.layout->WordStep(before.length, false)
                                      : before.layout->Step(before.length, false));
    }
    // Only a block ending in a newline, or the last block, can hold the caret at its end, since a
    // piece's end belongs to the next piece. Forward then skips the newline; at the last block it
    // stays put.
    if (forward && offset == block.length)
        return index + 1 < m_Blocks.size() ? at + 1 : at;
    // Without a layout, it steps one unit regardless of clusters.
    if (!block.layout)
        return forward ? at + 1 : at - 1;
    const std::size_t moved =
        byWord ? block.layout->WordStep(offset, forward) : block.layout->Step(offset, forward);
    return block.start + moved;
}

// Moves by the given number of visual lines, keeping the goal column in m_GoalX, which the caller
// sets. Inside a block the layout moves. At a block's edge it enters the next or previous block at
// that column on its first or last line.
std::size_t RichEdit::MoveVertically(std::size_t at, int lines) const
{
    std::size_t index = BlockOf(at);
    std::size_t offset = at - m_Blocks[index].start;
    const int x = m_GoalX;
    while (lines != 0) {
        const bool down = lines > 0;
        const platform::TextLayout* layout = m_Blocks[index].layout.get();
        std::optional<std::size_t> moved;
        if (layout != nullptr)
            moved = layout->LineMove(offset, x, down);
        if (moved) {
            offset = *moved;
        } else if (down ? index + 1 < m_Blocks.size() : index > 0) {
            index = down ? index + 1 : index - 1;
            const platform::TextLayout* next = m_Blocks[index].layout.get();
            if (next == nullptr)
                offset = 0;
            else
                offset = next->IndexAt(x, down ? 0 : next->Height() - 1);
        } else {
            // Moving past the first or last line goes to the start or the end of that block.
            offset = down ? m_Blocks[index].length : 0; // past the ends: to the end
            break;
        }
        lines += down ? -1 : 1;
    }
    return m_Blocks[index].start + std::min(offset, m_Blocks[index].length);
}

// Turns a point in the control into a text offset by undoing the area origin and the scroll.
// Blocks are scanned from the top using Top, so the composition's shift counts.
std::size_t RichEdit::IndexAtPoint(Point point) const
{
    const Rect area = TextArea();
    const int x = point.x - area.left + m_Scroll.cx;
    const int y = point.y - area.top + m_Scroll.cy;
    std::size_t index = 0;
    while (index + 1 < m_Blocks.size() && Top(index + 1) <= y)
        ++index;
    const Block& block = m_Blocks[index];
    if (!block.layout)
        return block.start;
    // The y is clamped into the block, so points above the text hit its first line and points
    // below hit its last.
    const int localY = std::clamp(y - Top(index), 0, block.layout->Height() - 1);
    return block.start + block.layout->IndexAt(x, localY);
}

void RichEdit::SelectWordAt(std::size_t at)
{
    const std::size_t index = BlockOf(at);
    const Block& block = m_Blocks[index];
    // In password mode, or without a layout, the whole block is selected, and word boundaries are
    // not used.
    if (!block.layout || m_Password) {
        SetSelection(block.start, block.start + block.length);
        return;
    }
    auto [first, last] = block.layout->WordAt(at - block.start);
    // Where no word is found, one cluster from the point is selected.
    if (first == last) {
        first = at - block.start;
        last = block.layout->Step(first, true);
    }
    SetSelection(block.start + first, block.start + last);
}

// ---- editing ----

bool RichEdit::ReplaceSelection(std::wstring_view text)
{
    if (m_ReadOnly)
        return false;
    const auto [first, last] = GetSelection();
    // The kept count is the text outside the selection, so the selected text's length is available
    // to the new text.
    const std::wstring accepted = Accept(text, m_Text.size() - (last - first));
    // Nothing typed and nothing selected leaves nothing to do.
    if (accepted.empty() && first == last)
        return false;
    if (accepted.empty() && !text.empty())
        return false; // nothing typed fits: the selection stays
    Replace(first, last, accepted);
    m_Caret = m_Anchor = first + accepted.size();
    Changed();
    return true;
}

void RichEdit::Changed()
{
    m_GoalX = -1;
    if (m_ComposedLayout)
        OnComposition(); // the composition stands in the changed block
    UpdateView();
    KeepCaretVisible(m_AutoVScroll);
    Invalidate();
    NotifyAccessible(AccessibleChange::Text);
    if (m_Manager != nullptr)
        m_Manager->SendNotify(this, L"textchanged");
}

// Reads the input method's string and cursor and builds a layout of the caret's block with the
// composition in place of the selected part within that block. It uses the typing format and an
// underline over the composed text. An empty composition only drops the composed layout.
void RichEdit::OnComposition()
{
    // Without focus, or while read-only, the stored composition is left as it is.
    if (m_Manager == nullptr || !IsFocused() || m_ReadOnly)
        return;
    m_Composition = platform::GetCompositionText(m_Manager->GetPaintWindow(), &m_CompositionCursor);
    m_ComposedLayout.reset();
    if (!m_Composition.empty() && m_LaidOutWidth >= 0) {
        // The caret's block is shown with the composition in place of the selection.
        const auto [first, last] = GetSelection();
        const Block& block = m_Blocks[BlockOf(first)];
        const std::size_t offset = first - block.start;
        // A selection that reaches past this block is cut at the block's end, so only the block's
        // share is replaced.
        const std::size_t selected = std::min(last, block.start + block.length) - first;
        std::wstring shown = Shown(block.start, block.length);
        const std::wstring composed =
            m_Password ? std::wstring(m_Composition.size(), kPasswordChar) : m_Composition;
        shown.replace(offset, selected, composed);
        TextRuns runs;
        runs.Assign(RunsOf(block.start, block.length), block.length);
        runs.Replace(offset, offset + selected, {{TypingFormat(first, last), composed.size()}});
        // The cursor is kept within the composed text.
        m_CompositionCursor = std::min(m_CompositionCursor, composed.size());
        // The direction comes from the block's existing layout, so the composition does not flip
        // the paragraph.
        const platform::TextDirection direction = block.layout->IsRightToLeft()
                                                      ? platform::TextDirection::RightToLeft
                                                      : platform::TextDirection::LeftToRight;
        m_ComposedLayout =
            MakeLayout(shown, direction, m_Rich ? runs.Runs() : std::vector<TextRun>{}, offset,
                       offset + composed.size());
    }
    KeepCaretVisible();
    Invalidate();
}

void RichEdit::OnKey(UiEvent& event)
{
    const bool shift = (event.keyState & kKeyStateShift) != 0;
    const bool control = (event.keyState & kKeyStateControl) != 0;
    const auto [first, last] = GetSelection();
    // The goal column is taken from the caret only on the first vertical move and is restored
    // after MoveCaret. Successive Up and Down presses then keep the column across short lines.
    auto vertical = [&](int lines) {
        if (m_GoalX < 0)
            m_GoalX = CaretBox(m_Caret).left;
        const int goal = m_GoalX;
        MoveCaret(MoveVertically(m_Caret, lines), shift);
        m_GoalX = goal;
    };
    // One page is the lines that fit in the area less one, and at least one. Example: height 200
    // and line height 16 give 11.
    const int pageLines = std::max(1, TextArea().Height() / std::max(1, LineHeight()) - 1);
    switch (event.key) {
    case platform::kVkLeft:
        m_GoalX = -1;
        // Without Shift, a selection collapses to its start; Right collapses to its end.
        MoveCaret(!shift && first != last ? first : Step(m_Caret, false, control), shift);
        return;
    case platform::kVkRight:
        m_GoalX = -1;
        MoveCaret(!shift && first != last ? last : Step(m_Caret, true, control), shift);
        return;
    case platform::kVkUp:
        vertical(-1);
        return;
    case platform::kVkDown:
        vertical(1);
        return;
    case platform::kVkPrior:
    case platform::kVkNext: {
        // The view turns a page and the caret goes along.
        const int direction = event.key == platform::kVkNext ? 1 : -1;
        SetScrollPos({m_Scroll.cx, m_Scroll.cy + direction * pageLines * LineHeight()});
        vertical(direction * pageLines);
        return;
    }
    case platform::kVkHome:
    case platform::kVkEnd: {
        m_GoalX = -1;
        const bool home = event.key == platform::kVkHome;
        // Control+Home and Control+End go to the ends of the whole text.
        if (control) {
            MoveCaret(home ? 0 : m_Text.size(), shift);
            return;
        }
        const Block& block = m_Blocks[BlockOf(m_Caret)];
        if (!block.layout) {
            MoveCaret(home ? block.start : block.start + block.length, shift);
            return;
        }
        const auto [lineStart, lineEnd] = block.layout->LineBounds(m_Caret - block.start);
        std::size_t at = home ? lineStart : lineEnd;
        // The end of a wrapped line is the start of the next: stay before its last cluster.
        if (!home && lineEnd > lineStart && (lineEnd < block.length || block.continues))
            at = block.layout->Step(lineEnd, false);
        MoveCaret(block.start + at, shift);
        return;
    }
    case platform::kVkBack:
    case platform::kVkDelete:
        if (m_ReadOnly)
            return;
        // Without a selection, the anchor is moved one step or word, and the range it opens is
        // deleted. Backspace at 0 opens nothing.
        if (first == last)
            m_Anchor = Step(m_Caret, event.key == platform::kVkDelete, control);
        if (m_Anchor != m_Caret) {
            const auto [from, to] = GetSelection();
            Replace(from, to, {});
            m_Caret = m_Anchor = from;
            Changed();
        }
        return;
    case platform::kVkReturn:
        // An unwanted Return, or Control+Return without wantctrlreturn, is reported as a "return"
        // notification and does not change the text.
        if (!m_WantReturn || (control && !m_WantCtrlReturn)) {
            if (m_Manager != nullptr)
                m_Manager->SendNotify(this, L"return");
            return;
        }
        // A wanted Return in a single-line box does nothing.
        if (m_MultiLine)
            ReplaceSelection(L"\n");
        return;
    case platform::kVkTab:
        // Control+Tab is never typed into the text.
        if (m_WantTab && !control)
            ReplaceSelection(L"\t");
        return;
    default:
        break;
    }
    // Keys not handled above reach OnShortcut only when Control is held.
    if (control)
        OnShortcut(event.key, shift);
}

void RichEdit::SelectAll()
{
    SetSelection(0, m_Text.size());
}

std::optional<std::wstring> RichEdit::CopyableSelection() const
{
    const auto [first, last] = GetSelection();
    // A password box never gives out its text.
    if (first == last || m_Password)
        return std::nullopt;
    return m_Text.substr(first, last - first);
}

void RichEdit::CutSelection()
{
    if (m_ReadOnly)
        return;
    const auto [first, last] = GetSelection();
    Replace(first, last, {});
    m_Caret = m_Anchor = first;
    Changed();
}

void RichEdit::Paste(std::wstring_view text)
{
    ReplaceSelection(text);
}

void RichEdit::UndoOrRedo(bool redo)
{
    if (m_ReadOnly)
        return;
    const auto step = m_History.Take(redo, m_Text.size());
    if (!step)
        return;
    // Keeps Replace from recording the step it is replaying.
    m_Replaying = true;
    // FIXME: the history keeps text, not formats: text an undo puts back takes the format of
    // the text around it, as typed text would.
    Replace(step->at, step->at + step->count, step->text);
    m_Replaying = false;
    // The selection comes back as the step stored it, not as Replace left it.
    m_Anchor = step->anchor;
    m_Caret = step->caret;
    Changed();
}

void RichEdit::DoEvent(UiEvent& event)
{
    if (ForwardDisabledMouse(event))
        return;
    switch (event.type) {
    case kEventSetCursor: {
        // The arrow cursor is shown over any visible scroll bar and over a disabled box.
        const bool overBar = (IsVisibleScrollBar(m_VerticalScrollBar.get()) &&
                              platform::Contains(m_VerticalScrollBar->GetPos(), event.mouse)) ||
                             (IsVisibleScrollBar(m_HorizontalScrollBar.get()) &&
                              platform::Contains(m_HorizontalScrollBar->GetPos(), event.mouse));
        platform::SetCursor(IsEnabled() && !overBar ? platform::Cursor::IBeam
                                                    : platform::Cursor::Arrow);
        return;
    }
    case kEventSetFocus:
        m_Focused = true;
        Invalidate();
        return;
    case kEventKillFocus:
        m_Focused = false;
        m_Dragging = false;
        m_Composition.clear();
        m_ComposedLayout.reset();
        m_InputRect = {};
        Invalidate();
        return;
    case kEventScrollWheel: {
        // A wParam of 1 raises the scroll position; any other value lowers it. Example: line
        // height 16 moves 48 pixels.
        const int step = kWheelLines * LineHeight() * (event.wParam == 1 ? 1 : -1);
        SetScrollPos({m_Scroll.cx, m_Scroll.cy + step});
        return;
    }
    case kEventButtonDown:
    case kEventDblClick:
        if (!IsEnabled())
            return;
        if (event.type == kEventDblClick) {
            SelectWordAt(IndexAtPoint(event.mouse));
            return;
        } else {
            const std::size_t at = IndexAtPoint(event.mouse);
            const bool extend = (event.keyState & kKeyStateShift) != 0;
            // A click with Shift keeps the anchor and extends the selection to the point.
            SetSelection(extend ? m_Anchor : at, at);
            m_Dragging = true;
        }
        return;
    case kEventMouseMove:
        if (m_Dragging) {
            const std::size_t at = IndexAtPoint(event.mouse);
            if (at != m_Caret)
                SetSelection(m_Anchor, at);
        }
        return;
    case kEventButtonUp:
        m_Dragging = false;
        return;
    case kEventKeyDown:
        if (IsFocused() && IsEnabled()) {
            OnKey(event);
            return;
        }
        break;
    case kEventChar:
        if (IsFocused() && IsEnabled()) {
            // Characters below 0x20 are dropped here; Return, Tab and Backspace arrive as keys.
            if (event.key >= 0x20)
                ReplaceSelection(TypedText(event));
            return;
        }
        break;
    case kEventImeComposition:
        OnComposition();
        return;
    default:
        break;
    }
    // Keys and characters while unfocused or disabled, and all other events, go to Container.
    Container::DoEvent(event);
}

void RichEdit::SetEnabled(bool enabled)
{
    const bool was = IsEnabled();
    Container::SetEnabled(enabled);
    if (!IsEnabled())
        m_Dragging = false;
    // Rich layouts hold each run's colour, which is 0 while the box is disabled, so a change of
    // state lays them out again.
    if (m_Rich && IsEnabled() != was)
        LayOutAnew(); // the runs' colours are laid out with the text
}

// ---- settings ----

void RichEdit::SetLimitText(int count)
{
    // The limit is held between 0 and 2^24. Text beyond it is cut through SetContent, which keeps
    // the formats of what stays but clears the undo history.
    m_LimitText = std::clamp(count, 0, 1 << 24);
    if (m_Text.size() > static_cast<std::size_t>(m_LimitText)) {
        const std::size_t kept = static_cast<std::size_t>(m_LimitText);
        SetContent(std::wstring(m_Text.substr(0, kept)), m_Runs.Slice(0, kept));
    }
}

void RichEdit::LayOutAnew()
{
    m_LaidOutWidth = -1; // the next arrangement lays every block out again
    UpdateView();
    Invalidate();
}

void RichEdit::SetFont(int index)
{
    m_Font = index;
    LayOutAnew();
}

void RichEdit::SetTextColor(std::uint32_t color)
{
    m_TextColor = color;
    Invalidate();
}

void RichEdit::SetRich(bool on)
{
    if (on == m_Rich)
        return;
    m_Rich = on;
    // The markup kept from the text attribute is parsed again under the new mode. It is moved out
    // because SetContent drops it, and it is stored again afterwards so that a later toggle can
    // parse it once more.
    if (m_MarkupText) {
        const std::wstring markup = std::move(*m_MarkupText);
        SetText(markup);
        m_MarkupText = markup;
        return;
    }
    // Turning rich off drops every format. Turning it on without markup leaves the text with
    // default runs.
    if (!on)
        m_Runs.Assign({}, m_Text.size());
    LayOutAnew();
}

void RichEdit::FormatSelection(const std::function<void(RunFormat&)>& change)
{
    const auto [first, last] = GetSelection();
    // Only rich text with a selection can be formatted. Format changes are not in the undo
    // history.
    if (!m_Rich || first == last)
        return;
    m_Runs.Apply(first, last, change);
    m_MarkupText.reset();
    // Its lines lay out anew, as after a change of the text in them.
    std::size_t firstBlock = BlockOf(first);
    // Reflows the blocks around the selection, as Replace does, though the text itself is
    // unchanged.
    if (firstBlock > 0 && m_Blocks[firstBlock - 1].continues)
        --firstBlock;
    const std::size_t lastBlock = BlockOf(last) + 1;
    Reflow(firstBlock, lastBlock, m_Blocks[lastBlock - 1].start + m_Blocks[lastBlock - 1].length);
    if (m_ComposedLayout)
        OnComposition();
    UpdateView();
    Invalidate();
}

void RichEdit::SetSelectionColor(std::uint32_t color)
{
    FormatSelection([color](RunFormat& format) { format.color = color; });
}

void RichEdit::SetSelectionBold(bool on)
{
    FormatSelection([on](RunFormat& format) { format.bold = on; });
}

void RichEdit::SetSelectionItalic(bool on)
{
    FormatSelection([on](RunFormat& format) { format.italic = on; });
}

void RichEdit::SetSelectionUnderline(bool on)
{
    FormatSelection([on](RunFormat& format) { format.underline = on; });
}

void RichEdit::SetSelectionFont(int font)
{
    // Values below -1 become -1, which FontFor reads as the control's own font.
    FormatSelection([font](RunFormat& format) { format.font = std::max(-1, font); });
}

void RichEdit::SetTransparent(bool on)
{
    m_Transparent = on;
    Invalidate();
}

void RichEdit::SetPasswordMode(bool on)
{
    // The layouts show stars, so the mode change lays everything out again.
    if (m_Password == on)
        return;
    m_Password = on;
    LayOutAnew();
    NotifyAccessible(AccessibleChange::Text);
}

void RichEdit::GetAccessibleInfo(AccessibleInfo& info) const
{
    Container::GetAccessibleInfo(info);
    info.name = AccessibleNameOf(*this, {});
    info.role = m_Password ? AccessibleRole::PasswordText : AccessibleRole::Text;
    info.states |= m_MultiLine ? platform::kAccMultiLine : platform::kAccSingleLine;
    info.states |= m_ReadOnly ? platform::kAccReadOnly : platform::kAccEditable;
    info.hasText = true;
    // The text reported is the shown text, so a password box reports stars.
    info.text = MakeAccessibleText(Shown(0, m_Text.size()), m_Caret, m_Anchor);
}

bool RichEdit::SetAccessibleSelection(int start, int end)
{
    if (!IsVisible() || !IsEnabled())
        return false;
    // Offsets from the accessibility side are converted through UnitIndexOf before the selection
    // is set.
    SetSelection(UnitIndexOf(m_Text, start), UnitIndexOf(m_Text, end));
    return true;
}

void RichEdit::SetMultiLine(bool on)
{
    m_MultiLine = on;
    if (!on) {
        // Turning multi-line off keeps only the first line, with its formats, and clears the undo
        // history.
        const std::size_t lineBreak = m_Text.find(L'\n');
        if (lineBreak != std::wstring::npos)
            SetContent(std::wstring(m_Text.substr(0, lineBreak)), m_Runs.Slice(0, lineBreak));
    }
    LayOutAnew();
}

void RichEdit::SetAlign(platform::TextAlign align)
{
    m_Align = align;
    LayOutAnew();
}

void RichEdit::SetTextPadding(const Rect& padding)
{
    m_TextPadding = padding;
    UpdateView();
    Invalidate();
}

void RichEdit::SetAutoHorizontalScroll(bool on)
{
    m_AutoHScroll = on;
    LayOutAnew();
}

// ---- painting ----

void RichEdit::PaintText(platform::DrawContext& dc)
{
    // Nothing is painted before layouts exist or when the padding leaves no area.
    if (m_Manager == nullptr || m_LaidOutWidth < 0)
        return;
    const Rect area = TextArea();
    if (area.IsEmpty())
        return;
    // Without a background colour, an opaque box is filled with white.
    if (!m_Transparent)
        dc.Fill(area, m_BkColor != 0 ? m_BkColor : 0xFFFFFFFF);
    // A disabled box always paints in the manager's disabled colour.
    std::uint32_t color = m_TextColor != 0 ? m_TextColor : m_Manager->GetDefaultFontColor();
    if (!IsEnabled())
        color = m_Manager->GetDefaultDisabledColor();
    dc.PushClip(area);
    const Rect clip = dc.ClipBox();
    const int left = area.left - m_Scroll.cx;
    const int originY = area.top - m_Scroll.cy;
    const auto [first, last] = GetSelection();
    // Without a composition, this is the block count, which matches no index.
    const std::size_t composing = m_ComposedLayout ? BlockOf(first) : m_Blocks.size();
    const std::uint32_t selectionColor = m_Manager->GetDefaultSelectedBkColor();
    // The first block in view, then on until one starts below it.
    const int viewTop = clip.top - originY;
    // The stored tops ignore any composition, so the search finds the last block starting at or
    // above the clip's top.
    auto it = std::upper_bound(m_Blocks.begin(), m_Blocks.end(), viewTop,
                               [](int y, const Block& p) { return y < p.top; });
    std::size_t index =
        static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - m_Blocks.begin() - 1, 0));
    // A taller or shorter composition shifts every later block, so painting starts no later than
    // the composing block.
    if (m_ComposedLayout && index > composing)
        index = composing; // a taller composition pushes paragraphs down
    for (; index < m_Blocks.size(); ++index) {
        const Block& block = m_Blocks[index];
        const int top = originY + Top(index);
        if (top >= clip.bottom)
            break;
        const platform::TextLayout* layout =
            index == composing ? m_ComposedLayout.get() : block.layout.get();
        if (layout == nullptr || top + layout->Height() <= clip.top)
            continue;
        const std::size_t end = block.start + block.length;
        // Selections are drawn on blocks that overlap them, except the composing block, which
        // shows the composition instead.
        if (index != composing && first < last && first <= end && last > block.start) {
            const std::size_t from = std::max(first, block.start) - block.start;
            const std::size_t to = std::min(last, end) - block.start;
            for (const Rect& r : layout->SelectionRects(from, to))
                dc.Fill({left + r.left, top + r.top, left + r.right, top + r.bottom},
                        selectionColor);
            // Only a block ending in a newline has one to mark; a continuing piece's end is the
            // next piece's start.
            if (last > end && !block.continues) {
                // The line break is selected too: a narrow block after the line's end.
                const Rect r = layout->CaretRect(block.length);
                dc.Fill(
                    {left + r.left, top + r.top, left + r.left + LineHeight() / 3, top + r.bottom},
                    selectionColor);
            }
        }
        // Each layout is drawn after its selection rectangles, so the text lies over them.
        layout->Draw(dc, left, top, color);
    }
    // The caret is one pixel wide at the left of its box, in the text colour.
    if (IsFocused() && IsEnabled() && m_DrawCaret) {
        const Rect box = CaretBox(m_Caret);
        const Rect caret{left + box.left, originY + box.top, left + box.left + 1,
                         originY + box.bottom};
        dc.Fill(caret, color);
        // The platform is told of the input rectangle only when the caret has moved, so the input
        // method's window follows it.
        if (caret != m_InputRect) {
            m_InputRect = caret;
            platform::SetTextInputRect(m_Manager->GetPaintWindow(), caret);
        }
    }
    dc.PopClip();
}

} // namespace uikit
