/*
 * Lays out and paints text with light markup. ReadTaggedText splits the input into text runs and
 * tags. Layout sends runs to AddText and tags to HandleTag, which push and pop the style stacks.
 * AddText and AddImage turn runs and images into Items, and Place stamps each one with the current
 * colour, link, selection and offsets. An item's x is set when it is placed; FinishLine then sets
 * the y of every item on the line against a shared baseline, applies horizontal alignment and
 * gathers link rectangles. Paint and CopyLinks only read what Layout left, and ReadHtmlPlainText
 * reuses the reader to give the text without tags.
 */
#include "uikit/render/HtmlText.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/render/Renderer.h"

#include <algorithm>
#include <cwchar>

namespace uikit {

using platform::Rect;

// One placed run of text or one image. Its box is in layout coordinates, and Paint draws it where
// it stands.
struct HtmlText::Item {
    enum class Kind { Text, Image } kind = Kind::Text;
    Rect box; // x set while placing, y once the line is finished
    // Distance from the box top to the baseline. An image uses its whole height, so it stands on
    // the baseline.
    int ascent = 0;
    // Added to the top only after the line's baseline is fixed, so it never moves the other items.
    int yOffset = 0;
    bool vcenter = false;
    std::wstring text;
    // Borrowed from the resources or from m_OwnedFonts, never owned by the item.
    const platform::Font* font = nullptr;
    std::uint32_t color = 0;
    std::uint32_t selection = 0; // background, 0 for none
    // Index into m_LinkTargets.
    int link = -1;
    std::unique_ptr<DrawInfo> image;
};

namespace {

// Only space and tab count as blanks here. Line feeds never reach a run, because the reader turns
// them into tags.
bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// Reads tagged text as the notation says: `onText(run)` for each stretch of text between tags
// (a raw run as it stands), `onTag(letter, closing, argument)` for each tag. A line feed is read
// as the tag "n"; carriage returns are no text.
template <typename OnText, typename OnTag>
void ReadTaggedText(std::wstring_view text, OnText onText, OnTag onTag)
{
    // Characters gathered since the last tag. flush hands them on even when there are none, so
    // onText can receive empty runs.
    std::wstring pending;
    auto flush = [&] {
        onText(std::wstring_view(pending));
        pending.clear();
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const wchar_t c = text[at];
        if (c == L'\n') {
            flush();
            onTag(L'n', false, std::wstring_view());
            ++at;
            continue;
        }
        if (c == L'\r') {
            ++at;
            continue;
        }
        // A bracket starts a tag only if a lower-case letter follows (after an optional slash),
        // the next character is the matching close bracket or a space, and a close bracket appears
        // later. So "a < b" and "<ab>" stay text, and "</b x>" is text because an end tag must
        // close right after its letter.
        if (c == L'<' || c == L'{') {
            const wchar_t close = c == L'<' ? L'>' : L'}';
            std::size_t p = at + 1;
            const bool closing = p < text.size() && text[p] == L'/';
            if (closing)
                ++p;
            const bool letter = p < text.size() && text[p] >= L'a' && text[p] <= L'z';
            const bool ends = p + 1 < text.size() && (text[p + 1] == close || text[p + 1] == L' ');
            const std::size_t end = text.find(close, p);
            if (letter && ends && end != std::wstring_view::npos &&
                !(closing && text[p + 1] != close)) {
                const wchar_t tag = text[p];
                // The argument ends at the first close bracket. For "<c #FF0000>" it is "
                // #FF0000", trimmed below to "#FF0000".
                std::wstring_view argument = text.substr(p + 1, end - p - 1);
                while (!argument.empty() && IsBlank(argument.front()))
                    argument.remove_prefix(1);
                // The text before a tag is handed on first, so it keeps the style that was in
                // force before the tag.
                flush();
                at = end + 1;
                if (tag == L'r' && !closing) {
                    // Everything up to the end tag is text.
                    const std::wstring_view endTag = c == L'<' ? L"</r>" : L"{/r}";
                    const std::size_t rawEnd = text.find(endTag, at);
                    const std::size_t stop =
                        rawEnd == std::wstring_view::npos ? text.size() : rawEnd;
                    onText(text.substr(at, stop - at));
                    at = rawEnd == std::wstring_view::npos ? text.size() : rawEnd + endTag.size();
                    continue;
                }
                onTag(tag, closing, argument);
                continue;
            }
        }
        pending.push_back(c);
        ++at;
    }
    flush();
}

} // namespace

// Four stacks start with one entry each: the font of the given id, the colour, indent 0 and
// y-offset 0. HandleTag never pops that bottom entry, so back() is always valid on these four.
HtmlText::HtmlText(RenderResources& resources, int fontId, std::uint32_t color, unsigned style)
    : m_Resources(resources)
    , m_Style(style)
{
    const FontInfo& info = resources.GetFontInfo(fontId);
    m_Fonts.push_back({info.face, info.size, info.bold, info.underline, info.italic});
    m_Colors.push_back(color);
    m_Indents.push_back(0);
    m_YOffsets.push_back(0);
}

HtmlText::~HtmlText() = default;

// Looks in the resources first, then in fonts this object made, and only then makes a new one. If
// the font can't be made, the resources' font for id -1 is used. The unique_ptr inside FontInfo
// keeps each Font at the same address when m_OwnedFonts grows, so pointers held by items stay
// valid.
const platform::Font* HtmlText::FontFor(const RunFont& wanted)
{
    if (const platform::Font* font = m_Resources.GetFont(wanted.face, wanted.size, wanted.bold,
                                                         wanted.underline, wanted.italic))
        return font;
    for (const FontInfo& owned : m_OwnedFonts)
        if (owned.Matches(wanted.face, wanted.size, wanted.bold, wanted.underline, wanted.italic))
            return owned.font.get();
    auto made =
        MakeFontInfo(wanted.face, wanted.size, wanted.bold, wanted.underline, wanted.italic);
    if (!made)
        return m_Resources.GetFont(-1);
    m_OwnedFonts.push_back(std::move(*made));
    return m_OwnedFonts.back().font.get();
}

void HtmlText::Layout(std::wstring_view text, const Rect& rect)
{
    m_Rect = rect;
    m_X = rect.left;
    m_Y = rect.top;
    m_Right = rect.left;
    // Runs and tags arrive in text order, so each run is styled by the tags before it.
    ReadTaggedText(
        text, [this](std::wstring_view run) { AddText(run); },
        [this](wchar_t letter, bool closing, std::wstring_view argument) {
            HandleTag(letter, closing, argument);
        });
    // The last line has no line feed after it. Finishing it here gives its items their y;
    // otherwise their tops would stay at 0.
    FinishLine();
    m_LineStart = m_Items.size();

    // Alignment of the whole block for single lines.
    if (m_Style & platform::kTextSingleLine) {
        // For example, a 30-pixel rect holding 16 pixels of text shifts by 7 when centred and by
        // 14 when bottom-aligned.
        const int height = m_Y - rect.top;
        int shift = 0;
        if (m_Style & platform::kTextVCenter)
            shift = (rect.Height() - height) / 2;
        else if (m_Style & platform::kTextBottom)
            shift = rect.Height() - height;
        if (shift != 0) {
            for (auto& item : m_Items) {
                item->box.top += shift;
                item->box.bottom += shift;
            }
            // Link rectangles move with the items so they still cover the shown runs.
            for (auto& [index, box] : m_LinkRects) {
                box.top += shift;
                box.bottom += shift;
            }
        }
    }
}

// Returns false for letters it doesn't know. Layout ignores the result, so unknown tags are
// dropped rather than shown.
bool HtmlText::HandleTag(wchar_t letter, bool closing, std::wstring_view argument)
{
    // The bottom entry is kept, so surplus end tags such as a second "</b>" fall back to the base
    // style instead of emptying the stack.
    auto pop = [](auto& stack) {
        if (stack.size() > 1)
            stack.pop_back();
    };
    if (closing) {
        switch (letter) {
        // The four font tags share one stack, so an end tag ends whichever opened last. In
        // "<b><i>x</b>y", y is bold but not italic.
        case L'b':
        case L'f':
        case L'i':
        case L'u':
            pop(m_Fonts);
            break;
        case L'c':
            pop(m_Colors);
            break;
        case L'a':
            if (!m_Links.empty()) {
                m_Links.pop_back();
                m_LinkIndexes.pop_back();
            }
            break;
        case L'p':
            // The indent is popped before the break, so the next line already starts at the outer
            // indent.
            pop(m_Indents);
            BreakLine();
            break;
        case L's':
            if (!m_Selections.empty())
                m_Selections.pop_back();
            break;
        case L'v':
            m_VCenter = std::max(0, m_VCenter - 1);
            break;
        case L'y':
            pop(m_YOffsets);
            break;
        default:
            return false;
        }
        return true;
    }

    // Each new entry starts from the current top, so tags nest: "<b><u>" is bold and underlined.
    RunFont font = m_Fonts.back();
    switch (letter) {
    case L'a': {
        // The index equals the target's position in m_LinkTargets. The target stays empty when the
        // tag has no argument, and AddText then fills it.
        const int index = static_cast<int>(m_LinkTargets.size());
        m_LinkTargets.push_back({index, std::wstring(argument)});
        m_Links.emplace_back(argument);
        m_LinkIndexes.push_back(index);
        break;
    }
    case L'b':
        font.bold = true;
        m_Fonts.push_back(font);
        break;
    case L'u':
        font.underline = true;
        m_Fonts.push_back(font);
        break;
    case L'i':
        // With an argument the tag is an image description, and no font entry is pushed.
        if (argument.empty()) {
            font.italic = true;
            m_Fonts.push_back(font);
        } else {
            AddImage(std::wstring(argument));
        }
        break;
    case L'f': {
        if (!argument.empty() && argument[0] >= L'0' && argument[0] <= L'9') {
            const FontInfo& info = m_Resources.GetFontInfo(ParseInt(argument));
            font = {info.face, info.size, info.bold, info.underline, info.italic};
        } else {
            // "Face name 14 bold underline italic": flags and size from the end.
            std::vector<std::wstring_view> words;
            std::size_t at = 0;
            while (at < argument.size()) {
                while (at < argument.size() && IsBlank(argument[at]))
                    ++at;
                const std::size_t start = at;
                while (at < argument.size() && !IsBlank(argument[at]))
                    ++at;
                if (at > start)
                    words.push_back(argument.substr(start, at - start));
            }
            // Flags are reset, so a named font inside "<b>" is bold only if it says so. Size and
            // face keep their current values when not named.
            font.bold = font.underline = font.italic = false;
            while (!words.empty()) {
                const std::wstring_view word = words.back();
                if (word == L"bold")
                    font.bold = true;
                else if (word == L"underline")
                    font.underline = true;
                else if (word == L"italic")
                    font.italic = true;
                else if (word[0] >= L'0' && word[0] <= L'9')
                    font.size = std::max(1, ParseInt(word));
                else
                    break;
                words.pop_back();
            }
            if (!words.empty()) {
                // The face runs from the first to the last remaining word, so blanks between its
                // words are kept as written.
                const std::size_t start = words.front().data() - argument.data();
                const std::size_t end = words.back().data() + words.back().size() - argument.data();
                font.face = std::wstring(argument.substr(start, end - start));
            }
        }
        m_Fonts.push_back(font);
        break;
    }
    case L'c':
        m_Colors.push_back(ParseTagColor(argument));
        break;
    case L'n':
        BreakLine();
        break;
    case L'p': {
        // A break happens only if the line has items or the pen has moved from the indent, so
        // "<p>" at a line start adds no empty line.
        if (m_X != m_Rect.left + m_Indents.back() || m_Items.size() > m_LineStart)
            BreakLine();
        // The gap is half the last line's height, at least 0: after a 17-pixel line it is 8
        // pixels.
        m_Y += std::max(1, m_LastLineHeight) / 2;
        // A negative indent becomes 0. The pen moves to the indent at once, so the current line
        // starts there too.
        m_Indents.push_back(argument.empty() ? 0 : std::max(0, ParseInt(argument)));
        m_X = m_Rect.left + m_Indents.back();
        break;
    }
    case L's':
        m_Selections.push_back(argument.empty() ? m_Resources.GetDefaultSelectedBkColor()
                                                : ParseTagColor(argument));
        break;
    case L'v':
        ++m_VCenter;
        break;
    case L'x':
        // Moves the pen on the current line only; it never causes a wrap by itself.
        m_X += ParseInt(argument);
        break;
    case L'y':
        m_YOffsets.push_back(ParseInt(argument));
        break;
    default:
        return false;
    }
    return true;
}

void HtmlText::AddText(std::wstring_view text)
{
    if (text.empty())
        return;
    const platform::Font* font = FontFor(m_Fonts.back());
    if (!font)
        return;
    // Inside a link opened without a target, the shown text becomes its target: "<a>Home</a>"
    // gives "Home".
    if (!m_LinkIndexes.empty() && m_Links.back().empty())
        m_LinkTargets[m_LinkIndexes.back()].second.append(text);
    const bool wraps = !(m_Style & platform::kTextSingleLine);
    while (!text.empty()) {
        const int room = m_Rect.right - m_X;
        std::size_t take = text.size();
        if (wraps) {
            // Number of leading characters that fit in the room left on the line.
            take = platform::FitTextLine(*font, text, room);
            if (take < text.size()) {
                // Break at the last blank that fits. A word that does not fit moves to the
                // next line; one longer than a whole line is cut where it overflows.
                std::size_t blank = take;
                // The scan starts at the first character that doesn't fit. For "Hello world" with
                // 8 characters fitting, text[8] is 'r', so it steps back to the blank at 5 and
                // places "Hello".
                while (blank > 0 && !IsBlank(text[blank]))
                    --blank;
                // A blank at text[0] gives take 0, and the blanks are dropped after the break. A
                // cut keeps at least one character, so the loop always moves on even when the room
                // is zero or less.
                if (blank > 0 || IsBlank(text[0]))
                    take = blank;
                else if (m_Items.size() > m_LineStart)
                    take = 0;
                else
                    take = std::max<std::size_t>(1, take);
            }
        }
        if (take > 0) {
            auto item = std::make_unique<Item>();
            item->text = std::wstring(text.substr(0, take));
            item->font = font;
            const platform::TextSize size = platform::MeasureTextLine(*font, item->text);
            // Only x is final here. The box keeps y from 0 to the text height until FinishLine
            // places the line.
            item->box = {m_X, 0, m_X + size.width, size.height};
            item->ascent = size.baseline;
            Place(std::move(item));
            text.remove_prefix(take);
        }
        // Leading blanks of what is left are dropped, so a wrapped line doesn't start with a
        // blank.
        if (!text.empty()) {
            BreakLine();
            while (!text.empty() && IsBlank(text.front()))
                text.remove_prefix(1);
        }
    }
}

void HtmlText::AddImage(const std::wstring& description)
{
    auto info = std::make_unique<DrawInfo>(description);
    // An image that can't be resolved, or whose source has no area, adds no item and leaves the
    // pen where it is.
    if (!Renderer::ResolveImage(m_Resources, *info))
        return;
    const Rect source = Renderer::ImageSource(*info);
    const int width = source.Width();
    const int height = source.Height();
    if (width <= 0 || height <= 0)
        return;
    // A break happens only when the line already has items, so an image wider than the line sits
    // alone on its own line.
    if (!(m_Style & platform::kTextSingleLine) && m_X + width > m_Rect.right &&
        m_Items.size() > m_LineStart)
        BreakLine();
    auto item = std::make_unique<Item>();
    item->kind = Item::Kind::Image;
    item->box = {m_X, 0, m_X + width, height};
    item->ascent = height;
    item->image = std::move(info);
    Place(std::move(item));
}

void HtmlText::Place(std::unique_ptr<Item> item)
{
    // While any link is open, the link colour replaces the colour stack. The hover colour is
    // chosen only in Paint.
    item->color = m_Colors.back();
    if (!m_LinkIndexes.empty()) {
        item->link = m_LinkIndexes.back();
        item->color = m_Resources.GetDefaultLinkFontColor();
    }
    item->selection = m_Selections.empty() ? 0 : m_Selections.back();
    item->vcenter = m_VCenter > 0;
    item->yOffset = m_YOffsets.back();
    // The pen moves to the item's right edge, so the next run starts right after it.
    m_X = item->box.right;
    m_Items.push_back(std::move(item));
}

// Fixes the current line's y, then starts a new one at the current indent.
void HtmlText::BreakLine()
{
    FinishLine();
    m_LineStart = m_Items.size();
    m_X = m_Rect.left + m_Indents.back();
}

// For example, text with ascent 12 and descent 4 next to a 20-pixel image gives ascent 20, descent
// 4 and height 24. The baseline lands at m_Y + 20, so the text's top is m_Y + 8.
void HtmlText::FinishLine()
{
    // Items share the line's baseline (or its middle, for centred runs).
    int ascent = 0;
    int descent = 0;
    int centred = 0;
    for (std::size_t i = m_LineStart; i < m_Items.size(); ++i) {
        const Item& item = *m_Items[i];
        const int height = item.box.bottom - item.box.top;
        if (item.vcenter) {
            centred = std::max(centred, height);
        } else {
            ascent = std::max(ascent, item.ascent);
            descent = std::max(descent, height - item.ascent);
        }
    }
    int height = std::max(ascent + descent, centred);
    // A line with no items takes the current font's height, so "\n\n" leaves a blank line.
    if (height == 0)
        height = FontFor(m_Fonts.back()) ? FontFor(m_Fonts.back())->Metrics().height : 0;

    int shift = 0;
    if (m_Items.size() > m_LineStart) {
        // The width used is measured from the rect's left to the last item. In a 200-pixel rect, a
        // 120-pixel line centred moves by 40.
        const int used = m_Items.back()->box.right - m_Rect.left;
        if (m_Style & platform::kTextCenter)
            shift = (m_Rect.Width() - used) / 2;
        else if (m_Style & platform::kTextRight)
            shift = m_Rect.Width() - used;
    }
    for (std::size_t i = m_LineStart; i < m_Items.size(); ++i) {
        Item& item = *m_Items[i];
        const int itemHeight = item.box.bottom - item.box.top;
        // A centred item sits in the middle of the whole line height. A 10-pixel item on a
        // 24-pixel line gets top m_Y + 7.
        const int top =
            item.vcenter ? m_Y + (height - itemHeight) / 2 : m_Y + (height - descent) - item.ascent;
        item.box = {item.box.left + shift, top + item.yOffset, item.box.right + shift,
                    top + item.yOffset + itemHeight};
        m_Right = std::max(m_Right, item.box.right);
        if (item.link >= 0) {
            // Runs of one link on one line make one rectangle.
            if (!m_LinkRects.empty() && m_LinkRects.back().first == item.link &&
                m_LinkRects.back().second.top < m_Y + height &&
                m_LinkRects.back().second.bottom > m_Y) {
                Rect& box = m_LinkRects.back().second;
                box = {std::min(box.left, item.box.left), std::min(box.top, item.box.top),
                       std::max(box.right, item.box.right), std::max(box.bottom, item.box.bottom)};
            } else {
                m_LinkRects.push_back({item.link, item.box});
            }
        }
    }
    // The next line starts directly below this one. m_LastLineHeight sets the gap of the next
    // paragraph.
    m_Y += height;
    m_LastLineHeight = height;
}

Rect HtmlText::Extent() const
{
    int right = m_Rect.left;
    int bottom = m_Rect.top;
    for (const auto& item : m_Items) {
        right = std::max(right, item->box.right);
        bottom = std::max(bottom, item->box.bottom);
    }
    // m_Y is included, so trailing empty lines count towards the height.
    bottom = std::max(bottom, m_Y);
    return {m_Rect.left, m_Rect.top, right, bottom};
}

void HtmlText::Paint(platform::DrawContext& dc, const Rect& rect, int hoverLink)
{
    // The hovered rectangle is mapped to its link index, so every rectangle and run of that link
    // takes the hover colour.
    const int hovered = hoverLink >= 0 && hoverLink < static_cast<int>(m_LinkRects.size())
                            ? m_LinkRects[static_cast<std::size_t>(hoverLink)].first
                            : -1;
    const std::uint32_t hoverColor = m_Resources.GetDefaultLinkHoverFontColor();
    const bool clip = !(m_Style & platform::kTextNoClip);
    if (clip)
        dc.PushClip(rect);
    // Backgrounds are filled before any text so text is drawn on top. Only colours with a non-zero
    // top byte are filled, which makes 0 mean none.
    for (const auto& item : m_Items)
        if (item->selection >> 24)
            dc.Fill(item->box, item->selection);
    for (const auto& item : m_Items) {
        if (item->kind == Item::Kind::Text)
            dc.TextLine(*item->font, item->text, item->box.left, item->box.top,
                        item->link >= 0 && item->link == hovered ? hoverColor : item->color);
        else
            Renderer::DrawImageString(dc, m_Resources, item->box, rect, *item->image);
    }
    if (clip)
        dc.PopClip();
}

// rects and texts may be null to skip them. Rectangles come in layout order, and a link covering
// several lines appears once per line.
int HtmlText::CopyLinks(Rect* rects, std::wstring* texts, int capacity) const
{
    int copied = 0;
    for (const auto& [link, box] : m_LinkRects) {
        if (copied >= capacity)
            break;
        if (rects)
            rects[copied] = box;
        if (texts)
            texts[copied] = m_LinkTargets[link].second;
        ++copied;
    }
    return copied;
}

HtmlPlainText ReadHtmlPlainText(std::wstring_view tagged)
{
    // For example, "<p>One</p><p>Two</p>" gives "One\nTwo": the first paragraph adds nothing at
    // the start, and the later ones add one line feed before the next text.
    HtmlPlainText plain;
    int openLinks = 0;
    bool textOutsideLinks = false;
    // A paragraph starts a line, but only once there is text after it: the text neither starts
    // nor ends with the break of a paragraph tag.
    bool paragraphBreak = false;
    ReadTaggedText(
        tagged,
        [&](std::wstring_view run) {
            if (run.empty())
                return;
            if (paragraphBreak && !plain.text.empty() && plain.text.back() != L'\n')
                plain.text += L'\n';
            paragraphBreak = false;
            plain.text += run;
            // Runs inside a link, and runs of only blanks, don't count as text outside links.
            if (openLinks == 0 && !std::all_of(run.begin(), run.end(), IsBlank))
                textOutsideLinks = true;
        },
        [&](wchar_t letter, bool closing, std::wstring_view /*argument*/) {
            // A line feed and "<n>" both give "\n". An end tag "</n>" is ignored.
            if (letter == L'n' && !closing) {
                plain.text += L'\n';
            } else if (letter == L'p') {
                // Both "<p>" and "</p>" ask for a break. The break is written only before later
                // text, and only if the text doesn't already end with a line feed.
                paragraphBreak = true;
            } else if (letter == L'a') {
                if (!closing)
                    ++plain.links;
                // Extra end tags keep the count at 0, so text after them still counts as outside
                // links.
                openLinks = closing ? std::max(0, openLinks - 1) : openLinks + 1;
            }
        });
    plain.onlyLinks = plain.links > 0 && !textOutsideLinks;
    return plain;
}

} // namespace uikit
