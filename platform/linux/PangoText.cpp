/*
 * Turns wide text into the bounded UTF-8 a Pango layout takes, and builds layouts in one Pango
 * context per thread. ToPangoText keeps the first kMaxLayoutCharacters characters and, within each
 * grapheme cluster, the first kMaxClusterCharacters, as FindBounds decides. It records a byte
 * offset for every character of the text, so dropped characters share the offset of the next kept
 * one. CharacterAt maps a byte back to a character, while MakeLayout and SetWrapWidth configure
 * the layout from the PangoText.
 */
#include "platform/linux/PangoText.h"

#include "platform/Utf8.h"

#include <algorithm>

namespace platform::linux_backend {

namespace {

// A Pango context with hinted metrics and grey antialiasing; it owns one reference, released when
// it is destroyed.
class TextContext {
public:
    TextContext()
    {
        PangoFontMap* fontMap = pango_cairo_font_map_get_default();
        m_Context = pango_font_map_create_context(fontMap);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(m_Context, options);
        cairo_font_options_destroy(options);
    }
    ~TextContext() { g_object_unref(m_Context); }
    TextContext(const TextContext&) = delete;
    TextContext& operator=(const TextContext&) = delete;

    PangoContext* Get() const { return m_Context; }

private:
    PangoContext* m_Context;
};

// NUL would end the text for Pango, so U+FFFD is shown instead.
wchar_t Shown(wchar_t c)
{
    return c == 0 ? kReplacementCharacter : c;
}

void Append(std::string& utf8, wchar_t c)
{
    char bytes[kMaxUtf8BytesPerCharacter];
    // EncodeUtf8Into returns how many bytes it wrote, which is the number appended.
    utf8.append(bytes, EncodeUtf8Into(std::wstring_view(&c, 1), bytes));
}

// What a layout keeps of a text, and whether the text has an overlong word.
struct Bounds {
    std::vector<bool> kept;
    bool overlongWord = false;
};

// Of each grapheme cluster, its first kMaxClusterCharacters characters are kept. The clusters
// and the line break opportunities are found by Pango's own rules, which segment in linear
// time; only shaping and wrapping are slow.
Bounds FindBounds(std::wstring_view text)
{
    Bounds bounds{std::vector<bool>(text.size(), true), false};
    // With 32 characters or fewer, every index is under 32, so the cluster check always keeps the
    // character, and no word reaches 256 characters.
    if (text.size() <= std::min(PangoText::kMaxClusterCharacters, PangoText::kMaxWordCharacters))
        return bounds; // no cluster and no word can be too long
    std::string utf8;
    utf8.reserve(text.size());
    for (const wchar_t c : text)
        Append(utf8, Shown(c));
    // Pango needs one attribute per character plus one for the end. Each wchar_t is a single
    // character here, so index i matches text[i].
    std::vector<PangoLogAttr> attributes(text.size() + 1);
    pango_get_log_attrs(utf8.data(), static_cast<int>(utf8.size()), -1,
                        pango_language_get_default(), attributes.data(),
                        static_cast<int>(attributes.size()));
    std::size_t clusterStart = 0;
    std::size_t wordStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (attributes[i].is_cursor_position)
            clusterStart = i;
        if (attributes[i].is_line_break || attributes[i].is_white)
            wordStart = i;
        // A cluster that starts at index 10 keeps indexes 10 to 41 and drops everything from 42
        // on.
        bounds.kept[i] = i - clusterStart < PangoText::kMaxClusterCharacters;
        // When the word starts at 0, reaching index 256 flags the text.
        if (i - wordStart >= PangoText::kMaxWordCharacters)
            bounds.overlongWord = true;
    }
    return bounds;
}

} // namespace

PangoContext* ThreadTextContext()
{
    thread_local TextContext context;
    return context.Get();
}

std::size_t PangoText::CharacterAt(int byte) const
{
    // Dropped characters share their offset with the character kept after them: the last of
    // the characters that begin at `byte` is that one.
    const auto after = std::upper_bound(byteOffsets.begin(), byteOffsets.end(), byte);
    // Bytes before the first character, such as those of the prefix, map to character 0.
    if (after == byteOffsets.begin())
        return 0;
    return static_cast<std::size_t>(after - byteOffsets.begin()) - 1;
}

PangoText ToPangoText(std::wstring_view text, std::wstring_view prefix)
{
    PangoText out;
    const std::wstring_view laidOut = text.substr(0, PangoText::kMaxLayoutCharacters);
    const Bounds bounds = FindBounds(laidOut);
    out.hasOverlongWord = bounds.overlongWord;
    out.utf8.reserve(prefix.size() * kMaxUtf8BytesPerCharacter + laidOut.size() * 2);
    for (const wchar_t c : prefix)
        Append(out.utf8, Shown(c));
    // Every character of the full text gets an offset. Those past laidOut all take the final size.
    out.byteOffsets.resize(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.byteOffsets[i] = static_cast<int>(out.utf8.size());
        if (i < laidOut.size() && bounds.kept[i])
            Append(out.utf8, Shown(text[i]));
    }
    out.byteOffsets[text.size()] = static_cast<int>(out.utf8.size());
    return out;
}

LayoutPtr MakeLayout(const Font& font, const PangoText& text)
{
    LayoutPtr layout(pango_layout_new(ThreadTextContext()));
    pango_layout_set_font_description(layout.get(), font.GetDescription()->description);
    pango_layout_set_text(layout.get(), text.utf8.data(), static_cast<int>(text.utf8.size()));
    if (font.IsUnderline()) {
        PangoAttrList* attributes = pango_attr_list_new();
        // The underline has default bounds, so it covers the whole text.
        pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout.get(), attributes);
        pango_attr_list_unref(attributes);
    }
    return layout;
}

LayoutPtr MakeLayout(const Font& font, std::wstring_view text)
{
    return MakeLayout(font, ToPangoText(text));
}

void SetWrapWidth(PangoLayout* layout, const PangoText& text, int width)
{
    // A negative width is treated as 0 and converted to Pango units.
    pango_layout_set_width(layout, std::max(0, width) * PANGO_SCALE);
    pango_layout_set_wrap(layout, text.hasOverlongWord ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
}

} // namespace platform::linux_backend
