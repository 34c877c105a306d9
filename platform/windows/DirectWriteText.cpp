/*
 * Lays text out with DirectWrite and turns the layout into data the toolkit can draw and hit-test.
 * ToShapedText trims and cleans text before layout, and LaidOutText::Create builds a layout from a
 * LayoutSpec, snaps its lines to whole pixels and replays it through TextCollector to record glyph
 * runs and underlines. FindEdges then works out each character's leading and trailing x from the
 * runs' cluster maps, which CaretX, PositionAt and Ranges use for carets, hit-testing and
 * selection. Draw rasterizes each run at the canvas's scale and quarter-pixel phase, caches the
 * coverage in the run, and composites it and the underlines onto a Canvas. The factory and the
 * font fallback are made on first use and kept for the process.
 */
#include "platform/windows/DirectWriteText.h"

#include "platform/Utf8.h"
#include "platform/windows/TextBoundaries.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace platform::windows_backend {

// If creation fails the static holds null, and every later call returns null too.
IDWriteFactory2* Factory()
{
    // Made once and kept for the life of the process: a shared factory serves every thread.
    static IDWriteFactory2* const factory = [] {
        IDWriteFactory2* made = nullptr;
        if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory2),
                                       reinterpret_cast<IUnknown**>(&made))))
            return static_cast<IDWriteFactory2*>(nullptr);
        return made;
    }();
    return factory;
}

namespace {

// A failed lookup counts as absent: true only when the call succeeds and the family exists.
bool HasFamily(IDWriteFontCollection* fonts, const wchar_t* family)
{
    UINT32 index = 0;
    BOOL exists = FALSE;
    return SUCCEEDED(fonts->FindFamilyName(family, &index, &exists)) && exists;
}

// Returns null when the factory, builder, system collection or finished fallback cannot be made.
// If none of the listed families is installed the CJK mapping is left out and only the system's
// mappings remain.
ComPtr<IDWriteFontFallback> MakeFontFallback()
{
    IDWriteFactory2* factory = Factory();
    ComPtr<IDWriteFontFallbackBuilder> builder;
    ComPtr<IDWriteFontCollection> fonts;
    if (factory == nullptr || FAILED(factory->CreateFontFallbackBuilder(builder.Receive())) ||
        FAILED(factory->GetSystemFontCollection(fonts.Receive(), FALSE)))
        return {};
    // Chinese, Japanese and Korean characters from the fonts that have them, the installer's own
    // first; not every system's fallback knows the families installed beside it.
    static const DWRITE_UNICODE_RANGE kCjk[] = {
        {0x2E80, 0x2FDF}, {0x3000, 0x31FF}, {0x3200, 0x9FFF}, {0xA960, 0xA97F},  {0xAC00, 0xD7FF},
        {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFFEF}, {0x20000, 0x3FFFF}};
    std::vector<const wchar_t*> families;
    for (const wchar_t* family :
         {L"Microsoft YaHei", L"Microsoft JhengHei", L"SimSun", L"Yu Gothic", L"Meiryo",
          L"Malgun Gothic", L"WenQuanYi Micro Hei", L"Noto Sans CJK SC", L"Source Han Sans SC"})
        if (HasFamily(fonts.Get(), family))
            families.push_back(family);
    if (!families.empty())
        builder->AddMapping(kCjk, static_cast<UINT32>(std::size(kCjk)), families.data(),
                            static_cast<UINT32>(families.size()), fonts.Get(), nullptr, nullptr,
                            1.0f);
    ComPtr<IDWriteFontFallback> system;
    // A missing system fallback is not fatal: the result then holds only the CJK mapping.
    if (SUCCEEDED(factory->GetSystemFontFallback(system.Receive())))
        builder->AddMappings(system.Get());
    ComPtr<IDWriteFontFallback> fallback;
    if (FAILED(builder->CreateFontFallback(fallback.Receive())))
        return {};
    return fallback;
}

} // namespace

// Built once; a null result from MakeFontFallback stays null for the process's life.
IDWriteFontFallback* FontFallback()
{
    static const ComPtr<IDWriteFontFallback> fallback = MakeFontFallback();
    return fallback.Get();
}

// Example: 15.0004 gives ceil(14.9994) = 15 rather than 16, while 15.01 still gives 16.
int CeilPixels(float value)
{
    // Float sums of advances land a hair above a whole pixel they meant.
    return static_cast<int>(std::ceil(value - 1e-3f));
}

// The mirror of CeilPixels: 14.9996 floors to 15 rather than 14.
int FloorPixels(float value)
{
    return static_cast<int>(std::floor(value + 1e-3f));
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundPixels(float value)
{
    return static_cast<int>(std::lround(value));
}

// ---- shaped text ----

std::size_t ShapedText::CharacterAt(std::uint32_t position) const
{
    // Dropped characters share their offset with the character kept after them: the last of
    // the characters that begin at `position` is that one.
    const auto after = std::upper_bound(offsets.begin(), offsets.end(), position);
    // Reached only when offsets is empty or its first entry is above position.
    if (after == offsets.begin())
        return 0;
    // Example: offsets {0, 1, 1, 2} (character 1 dropped) and position 1: upper_bound stops at
    // index 3, giving character 2, the one kept.
    return static_cast<std::size_t>(after - offsets.begin()) - 1;
}

namespace {

bool IsHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c < 0xDC00;
}

bool IsLowSurrogate(wchar_t c)
{
    return c >= 0xDC00 && c < 0xE000;
}

// NUL always becomes kReplacementCharacter; for one-paragraph text each line or paragraph break
// becomes a space. One character always maps to one, so offsets stay in step.
wchar_t Shown(wchar_t c, bool oneParagraph)
{
    if (c == 0)
        return kReplacementCharacter;
    if (oneParagraph && (c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f' || c == 0x85 ||
                         c == 0x2028 || c == 0x2029))
        return L' ';
    return c;
}

} // namespace

// Cuts the text at kMaxLayoutCharacters and drops every character past the first
// kMaxClusterCharacters of its grapheme cluster. offsets maps each input index, including those
// past the cut, to its index in out.text, with one more entry for the end.
ShapedText ToShapedText(std::wstring_view text, bool oneParagraph)
{
    ShapedText out;
    std::wstring_view laidOut = text.substr(0, ShapedText::kMaxLayoutCharacters);
    // Only when the cut fell inside the text: a text that merely ends in a high surrogate keeps
    // it.
    if (laidOut.size() < text.size() && !laidOut.empty() && IsHighSurrogate(laidOut.back()))
        laidOut.remove_suffix(1); // half a character is no character
    const std::vector<bool> starts = ClusterStarts(laidOut);
    std::vector<bool> kept(laidOut.size(), true);
    std::size_t clusterStart = 0;
    for (std::size_t i = 0; i < laidOut.size(); ++i) {
        if (starts[i])
            clusterStart = i;
        // Characters at or beyond kMaxClusterCharacters from their cluster's start are dropped.
        kept[i] = i - clusterStart < ShapedText::kMaxClusterCharacters;
        // When the limit falls between a surrogate pair, the high half already kept is dropped as
        // well, so no half pair survives.
        if (!kept[i] && IsLowSurrogate(laidOut[i]) && i > 0 && kept[i - 1] &&
            IsHighSurrogate(laidOut[i - 1]))
            kept[i - 1] = false;
    }
    out.text.reserve(laidOut.size());
    // Sized from the whole input, not laidOut: characters past the cut all map to the final length
    // of out.text.
    out.offsets.resize(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.offsets[i] = static_cast<std::uint32_t>(out.text.size());
        if (i < laidOut.size() && kept[i])
            out.text.push_back(Shown(text[i], oneParagraph));
    }
    out.offsets[text.size()] = static_cast<std::uint32_t>(out.text.size());
    // Recomputed on the cleaned text, since dropped characters and replaced breaks can move where
    // clusters begin.
    out.clusterStarts = ClusterStarts(out.text);
    return out;
}

// ---- laying out ----

namespace {

// The colour of a range, handed to the layout as its drawing effect and back to the renderer.
class ColorEffect final : public IUnknown {
public:
    // Starts with one reference, held by whoever made it.
    explicit ColorEffect(std::uint32_t color)
        : m_Color(color)
    {
    }
    std::uint32_t Color() const { return m_Color; }

    // Answers only for IUnknown, the one interface it implements.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (id == __uuidof(IUnknown)) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count is atomic, so references may be taken and dropped from different threads.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_References; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_References;
        if (left == 0)
            delete this; // the COM ownership hand-off: the last reference ends the object
        return left;
    }

private:
    // Private, so an object ends only through Release.
    ~ColorEffect() = default;
    std::uint32_t m_Color;
    std::atomic<ULONG> m_References{1};
};

// A range with no effect gives 0, which Draw replaces with the colour it is given.
std::uint32_t ColorOf(IUnknown* effect)
{
    // Every drawing effect in our layouts is a ColorEffect: no one else sets one.
    return effect != nullptr ? static_cast<ColorEffect*>(effect)->Color() : 0;
}

// Right maps to trailing, the left edge for right-to-left text; Left, and any value outside the
// enum, falls through to leading.
DWRITE_TEXT_ALIGNMENT AlignmentOf(TextAlign align)
{
    switch (align) {
    case TextAlign::Center:
        return DWRITE_TEXT_ALIGNMENT_CENTER;
    case TextAlign::Right:
        return DWRITE_TEXT_ALIGNMENT_TRAILING;
    case TextAlign::Left:
        break;
    }
    return DWRITE_TEXT_ALIGNMENT_LEADING;
}

// Wider than any text of kMaxLayoutCharacters, and small enough that a float still counts
// fractions of a pixel at its far end.
constexpr float kUnbounded = 1 << 20;

// Sets family, size, weight and style for the range only; underlining is left to the caller.
void ApplyFont(IDWriteTextLayout* layout, const Font& font, DWRITE_TEXT_RANGE range)
{
    const Font::Description& description = *font.GetDescription();
    layout->SetFontFamilyName(description.family.c_str(), range);
    layout->SetFontSize(description.size, range);
    layout->SetFontWeight(description.weight, range);
    layout->SetFontStyle(description.style, range);
}

} // namespace

// Records what a layout draws: its glyph runs and underlines, in layout coordinates.
class TextCollector final : public IDWriteTextRenderer {
public:
    // How far a line's runs move down from where the layout put them: the lines up to the one
    // that ends at `laidBottom`, in order.
    struct LineMove {
        // The line's bottom as the layout placed it, before snapping; DownOf compares baselines
        // against it.
        float laidBottom;
        // Added to a y the layout gave, to put it on the snapped line.
        float down;
    };

    // Writes straight into text's runs and underlines, so text must outlive the Draw call; moves
    // are in line order.
    TextCollector(LaidOutText& text, std::vector<LineMove> moves)
        : m_Text(text)
        , m_Moves(std::move(moves))
    {
    }

    // Hands out this object for the pixel-snapping interface too, which IDWriteTextRenderer
    // derives from; no reference is added, matching AddRef's fixed count.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (id == __uuidof(IUnknown) || id == __uuidof(IDWritePixelSnapping) ||
            id == __uuidof(IDWriteTextRenderer)) {
            *object = static_cast<IDWriteTextRenderer*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the stack for one Draw call: references are not counted.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, WINBOOL* disabled) override
    {
        // Positions are kept exact: lines are put on whole pixels when drawn, at any scale.
        *disabled = TRUE;
        return S_OK;
    }
    // Identity transform and one pixel per DIP: layout coordinates stay logical, and Rasterize
    // applies the canvas's scale.
    HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* transform) override
    {
        *transform = DWRITE_MATRIX{1, 0, 0, 1, 0, 0};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* pixelsPerDip) override
    {
        *pixelsPerDip = 1;
        return S_OK;
    }

    // Copies the run's arrays into a PlacedRun that outlives the callback, with zero advances or
    // offsets where the run has none, and moves its baseline down by its line's snap move.
    HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE,
                                           const DWRITE_GLYPH_RUN* run,
                                           const DWRITE_GLYPH_RUN_DESCRIPTION* description,
                                           IUnknown* effect) override
    {
        PlacedRun placed;
        placed.face = ComPtr<IDWriteFontFace>::Share(run->fontFace);
        placed.emSize = run->fontEmSize;
        placed.x = x;
        placed.y = y;
        placed.bidiLevel = run->bidiLevel;
        placed.sideways = run->isSideways != FALSE;
        const UINT32 count = run->glyphCount;
        placed.glyphs.assign(run->glyphIndices, run->glyphIndices + count);
        if (run->glyphAdvances != nullptr)
            placed.advances.assign(run->glyphAdvances, run->glyphAdvances + count);
        else
            placed.advances.assign(count, 0.0f);
        if (run->glyphOffsets != nullptr)
            placed.offsets.assign(run->glyphOffsets, run->glyphOffsets + count);
        else
            placed.offsets.assign(count, DWRITE_GLYPH_OFFSET{0, 0});
        if (description != nullptr) {
            placed.textPosition = description->textPosition;
            placed.textLength = description->stringLength;
            if (description->clusterMap != nullptr)
                placed.clusterMap.assign(description->clusterMap,
                                         description->clusterMap + description->stringLength);
        }
        placed.color = ColorOf(effect);
        // The line comes from the text position, which relies on Create filling m_Lines before it
        // calls Draw.
        placed.line = m_Text.LineOf(placed.textPosition);
        if (static_cast<std::size_t>(placed.line) < m_Moves.size())
            placed.y += m_Moves[static_cast<std::size_t>(placed.line)].down;
        m_Text.m_Runs.push_back(std::move(placed));
        return S_OK;
    }

    // A right-to-left underline is reported from its right end, so its left edge is x minus the
    // width. Underlines carry no text position, so the line's move is found from y through DownOf;
    // the bar is at least one unit thick.
    HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT x, FLOAT y,
                                            const DWRITE_UNDERLINE* underline,
                                            IUnknown* effect) override
    {
        const bool backwards =
            underline->readingDirection == DWRITE_READING_DIRECTION_RIGHT_TO_LEFT;
        const float left = backwards ? x - underline->width : x;
        const float top = y + DownOf(y) + underline->offset;
        m_Text.m_Underlines.push_back({left, top, left + underline->width,
                                       top + std::max(underline->thickness, 1.0f),
                                       ColorOf(effect)});
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH*,
                                                IUnknown*) override
    {
        return S_OK; // no text here is struck through
    }

    HRESULT STDMETHODCALLTYPE DrawInlineObject(void*, FLOAT, FLOAT, IDWriteInlineObject*, WINBOOL,
                                               WINBOOL, IUnknown*) override
    {
        return S_OK; // no inline objects are placed in our layouts
    }

private:
    // The move of the line a baseline the layout drew at `y` belongs to.
    float DownOf(float y) const
    {
        // Moves are in order of increasing laidBottom, so the first bottom below y is y's line.
        // Example: bottoms 20 and 40 with y = 25 give the second move.
        for (const LineMove& move : m_Moves)
            if (y < move.laidBottom)
                return move.down;
        // A y at or past the last bottom takes the last line's move; with no moves nothing moves.
        return m_Moves.empty() ? 0.0f : m_Moves.back().down;
    }

    LaidOutText& m_Text;
    std::vector<LineMove> m_Moves;
};

// Returns null when there is no factory, font or font format, or when creating, measuring or
// replaying the layout fails.
std::shared_ptr<LaidOutText> LaidOutText::Create(const LayoutSpec& spec)
{
    IDWriteFactory2* factory = Factory();
    if (factory == nullptr || spec.font == nullptr || !spec.font->GetDescription()->format)
        return nullptr;
    const Font& font = *spec.font;
    const auto length = static_cast<UINT32>(spec.text.size());
    // A width of zero or less means unbounded: no wrapping, and leading alignment until the
    // metrics are known.
    const bool bounded = spec.width > 0;
    ComPtr<IDWriteTextLayout> layout;
    // An empty literal stands in for an empty view, whose data pointer may be null.
    if (FAILED(factory->CreateTextLayout(
            spec.text.empty() ? L"" : spec.text.data(), length, font.GetDescription()->format.Get(),
            bounded ? spec.width : kUnbounded, kUnbounded, layout.Receive())))
        return nullptr;
    layout->SetWordWrapping(spec.wrap && bounded ? DWRITE_WORD_WRAPPING_WRAP
                                                 : DWRITE_WORD_WRAPPING_NO_WRAP);
    layout->SetReadingDirection(spec.rightToLeft ? DWRITE_READING_DIRECTION_RIGHT_TO_LEFT
                                                 : DWRITE_READING_DIRECTION_LEFT_TO_RIGHT);
    layout->SetTextAlignment(bounded ? AlignmentOf(spec.align) : DWRITE_TEXT_ALIGNMENT_LEADING);
    if (spec.tabWidth > 0)
        layout->SetIncrementalTabStop(spec.tabWidth);
    if (font.IsUnderline())
        layout->SetUnderline(TRUE, {0, length});
    for (const LayoutSpec::Range& range : spec.ranges) {
        // Ranges that are empty, reversed or run past the text are skipped whole, not clipped.
        if (range.from >= range.to || range.to > length)
            continue;
        const DWRITE_TEXT_RANGE where{range.from, range.to - range.from};
        if (range.font != nullptr) {
            ApplyFont(layout.Get(), *range.font, where);
            // The range's font changes underlining only where it differs from the base font's; an
            // explicit range.underline (negative meaning unset) still overrides it below.
            if (range.font->IsUnderline() != font.IsUnderline())
                layout->SetUnderline(range.font->IsUnderline() ? TRUE : FALSE, where);
        }
        if (range.underline >= 0)
            layout->SetUnderline(range.underline ? TRUE : FALSE, where);
        // Colour 0 means none: the range keeps the default colour given to Draw.
        if (range.color != 0) {
            ColorEffect* effect = new ColorEffect(range.color);
            layout->SetDrawingEffect(effect, where); // the layout takes its own reference
            effect->Release();
        }
    }

    DWRITE_TEXT_METRICS metrics{};
    if (FAILED(layout->GetMetrics(&metrics)))
        return nullptr;
    // Without a width, lines line up with the widest one (and right-to-left text starts at its
    // right end), as in a box exactly that wide.
    if (!bounded && (metrics.lineCount > 1 || spec.rightToLeft)) {
        // At least 1, so that text of zero width still gets a positive maximum width.
        layout->SetMaxWidth(std::max(metrics.widthIncludingTrailingWhitespace, 1.0f));
        layout->SetTextAlignment(AlignmentOf(spec.align));
        if (FAILED(layout->GetMetrics(&metrics)))
            return nullptr;
    }

    auto text = std::make_shared<LaidOutText>();
    text->m_RightToLeft = spec.rightToLeft;
    text->m_Left = metrics.left;
    text->m_Width = metrics.widthIncludingTrailingWhitespace;
    UINT32 lineCount = 0;
    // The first call only asks for the count; its result, a too-small buffer, is expected and
    // ignored.
    layout->GetLineMetrics(nullptr, 0, &lineCount);
    // At least one entry, so a line is recorded even when the layout reports none.
    std::vector<DWRITE_LINE_METRICS> lines(std::max<UINT32>(lineCount, 1));
    if (FAILED(layout->GetLineMetrics(lines.data(), static_cast<UINT32>(lines.size()), &lineCount)))
        return nullptr;
    lines.resize(std::max<UINT32>(lineCount, 1));
    // Lines stand on whole pixels, each as tall as the whole pixels above and below its baseline
    // (a line of one font as tall as the font's metrics say): the toolkit counts lines, scrolls
    // and places carets by whole pixels, and a stack of fractional lines drifts away from that.
    // The runs move down with their lines.
    std::vector<TextCollector::LineMove> moves;
    float top = 0;
    float laidTop = 0;
    std::uint32_t start = 0;
    for (const DWRITE_LINE_METRICS& line : lines) {
        // Example: baseline 12.3 and height 16.1 give above 13 and below ceil(3.8) = 4, a 17-pixel
        // line with its baseline at 13; the layout put that baseline at 12.3, so its runs move
        // down 0.7.
        const auto above = static_cast<float>(CeilPixels(line.baseline));
        const auto below = static_cast<float>(CeilPixels(line.height - line.baseline));
        text->m_Lines.push_back(
            {start, line.length, line.newlineLength, top, top + above + below, top + above});
        moves.push_back({laidTop + line.height, top + above - (laidTop + line.baseline)});
        // line.length includes the line's trailing whitespace and newline, so each line starts
        // where the last one ended.
        start += line.length;
        top += above + below;
        laidTop += line.height;
    }
    text->m_Height = top;
    TextCollector collector(*text, std::move(moves));
    // Draw calls the collector back now, filling m_Runs and m_Underlines; the collector lives only
    // for this call.
    if (FAILED(layout->Draw(nullptr, &collector, 0, 0)))
        return nullptr;
    // Unbounded text aligns within its own width, which EmptyLineX uses for lines with no placed
    // characters.
    text->m_AlignWidth = bounded ? spec.width : text->m_Width;
    text->m_Align = spec.align;
    // Edges are found from spec.text, whose indices are the layout's text positions.
    text->FindEdges(spec.text);
    return text;
}

int LaidOutText::LineOf(std::uint32_t position) const
{
    const auto after =
        std::upper_bound(m_Lines.begin(), m_Lines.end(), position,
                         [](std::uint32_t at, const PlacedLine& line) { return at < line.start; });
    if (after == m_Lines.begin())
        return 0;
    return static_cast<int>(after - m_Lines.begin()) - 1;
}

// Gives every character its line, then, for each character a run drew, the x where a caret before
// it (leading) and after it (trailing) stands; characters no run covers stay unplaced.
void LaidOutText::FindEdges(std::wstring_view text)
{
    const std::vector<bool> graphemes = ClusterStarts(text);
    m_Edges.assign(text.size(), CharacterEdges{});
    for (std::size_t i = 0; i < text.size(); ++i)
        m_Edges[i].line = LineOf(static_cast<std::uint32_t>(i));
    for (const PlacedRun& run : m_Runs) {
        // Odd bidi levels read right to left: the pen moves left from the run's origin.
        const bool backwards = run.bidiLevel % 2 == 1;
        float pen = run.x;
        const std::uint32_t count = std::min<std::uint32_t>(
            run.textLength, static_cast<std::uint32_t>(run.clusterMap.size()));
        std::uint32_t first = 0;
        while (first < count) {
            // One glyph cluster: the characters that share its first glyph.
            std::uint32_t end = first + 1;
            while (end < count && run.clusterMap[end] == run.clusterMap[first])
                ++end;
            // A cluster's glyphs run up to the next cluster's first glyph, or to the end of the
            // run for the last cluster.
            const std::size_t glyphEnd = end < count ? run.clusterMap[end] : run.glyphs.size();
            float advance = 0;
            for (std::size_t g = run.clusterMap[first]; g < glyphEnd && g < run.advances.size();
                 ++g)
                advance += run.advances[g];
            // A ligature or conjunct of several graphemes: the caret stops share it evenly.
            std::vector<std::uint32_t> parts;
            for (std::uint32_t c = first; c < end; ++c) {
                const std::size_t at = run.textPosition + c;
                // A part starts at the cluster's first character and at each grapheme start inside
                // it. Example: a ligature of two graphemes 10 units wide gives two parts, pen to
                // pen + 5 and pen + 5 to pen + 10.
                if (c == first || (at < graphemes.size() && graphemes[at]))
                    parts.push_back(c);
            }
            const float share = advance / static_cast<float>(parts.size());
            for (std::size_t p = 0; p < parts.size(); ++p) {
                const std::uint32_t partEnd = p + 1 < parts.size() ? parts[p + 1] : end;
                const float from = pen + (backwards ? -share : share) * static_cast<float>(p);
                const float to = from + (backwards ? -share : share);
                // Every character of a part, such as both halves of a surrogate pair, gets that
                // part's edges.
                for (std::uint32_t c = parts[p]; c < partEnd; ++c) {
                    const std::size_t at = run.textPosition + c;
                    if (at < m_Edges.size())
                        m_Edges[at] = {from, to, run.line, true};
                }
            }
            pen += backwards ? -advance : advance;
            first = end;
        }
    }
}

// The caret's x on a line with no placed character, in the leading and trailing sense AlignmentOf
// uses. Example: right-to-left text 100 wide gives 100 for Left, its reading start, and 0 for
// Right.
float LaidOutText::EmptyLineX() const
{
    const float width = m_AlignWidth;
    switch (m_Align) {
    case TextAlign::Center:
        return width / 2;
    case TextAlign::Right:
        return m_RightToLeft ? 0 : width;
    case TextAlign::Left:
        break;
    }
    return m_RightToLeft ? width : 0;
}

// The leading edge of the character at position when it is placed; otherwise the trailing edge of
// the nearest placed character before it on the same line, and failing both the empty-line x.
float LaidOutText::CaretX(std::uint32_t position) const
{
    if (position < m_Edges.size() && m_Edges[position].placed)
        return m_Edges[position].leading;
    const int line = LineOf(position);
    const std::uint32_t lineStart = m_Lines[static_cast<std::size_t>(line)].start;
    // Starts at most at m_Edges.size(), so that the end of the text looks at the last character.
    for (std::uint32_t at = std::min<std::uint32_t>(position, m_Edges.size()); at > lineStart;
         --at) {
        const CharacterEdges& edges = m_Edges[at - 1];
        if (edges.placed && edges.line == line)
            return edges.trailing;
    }
    return EmptyLineX();
}

std::uint32_t LaidOutText::PositionAt(int line, float x,
                                      const std::vector<bool>& clusterStarts) const
{
    // A line above or below the text is clamped to the first or last one.
    line = std::clamp(line, 0, static_cast<int>(m_Lines.size()) - 1);
    const PlacedLine& placed = m_Lines[static_cast<std::size_t>(line)];
    const std::uint32_t lineEnd = placed.start + placed.length;
    const auto isStart = [&](std::uint32_t at) {
        // Indices past the cluster table count as starts, so the end of the text is a valid stop.
        return at >= clusterStarts.size() || clusterStarts[at];
    };
    // The grapheme under x, else the one nearest to it.
    std::uint32_t best = placed.start;
    bool found = false;
    float bestDistance = 0;
    bool after = false;
    for (std::uint32_t at = placed.start; at < lineEnd && at < m_Edges.size(); ++at) {
        const CharacterEdges& edges = m_Edges[at];
        if (!edges.placed || !isStart(at))
            continue;
        const float left = std::min(edges.leading, edges.trailing);
        const float right = std::max(edges.leading, edges.trailing);
        // Zero inside the character, else the gap to its nearer edge; the scan stops at the first
        // zero.
        const float distance = x < left ? left - x : (x >= right ? x - right : 0);
        if (!found || distance < bestDistance) {
            found = true;
            best = at;
            bestDistance = distance;
            const float middle = (left + right) / 2;
            // Past the middle of a character in reading order: the caret goes after it.
            after = edges.leading <= edges.trailing ? x >= middle : x < middle;
        }
        if (distance == 0)
            break;
    }
    if (!found)
        return placed.start;
    if (!after)
        return best;
    // Moves to the next grapheme start, skipping characters inside the cluster.
    std::uint32_t next = best + 1;
    while (next < lineEnd && !isStart(next))
        ++next;
    // The end of a wrapped line is the start of the next: the caret stays before the space
    // the line was wrapped at.
    const bool wrapped = line + 1 < static_cast<int>(m_Lines.size()) && placed.newlineLength == 0;
    // Example: a line wrapped at a space ends with that space; x past the space's middle gives the
    // space's index, not the next line's start.
    if (next >= lineEnd && wrapped)
        return best;
    return next;
}

// Gives the x spans of line's characters in [from, to), sorted and merged where they touch or
// overlap within half a unit. Example: (0, 5), (5.3, 9) and (12, 14) merge into (0, 9) and (12,
// 14).
std::vector<std::pair<float, float>> LaidOutText::Ranges(int line, std::uint32_t from,
                                                         std::uint32_t to) const
{
    std::vector<std::pair<float, float>> ranges;
    const PlacedLine& placed = m_Lines[static_cast<std::size_t>(line)];
    const std::uint32_t first = std::max(from, placed.start);
    const std::uint32_t last = std::min<std::uint32_t>(
        {to, placed.start + placed.length, static_cast<std::uint32_t>(m_Edges.size())});
    for (std::uint32_t at = first; at < last; ++at) {
        const CharacterEdges& edges = m_Edges[at];
        if (edges.placed)
            ranges.emplace_back(std::min(edges.leading, edges.trailing),
                                std::max(edges.leading, edges.trailing));
    }
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<float, float>> merged;
    for (const auto& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().second + 0.5f)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    return merged;
}

// ---- drawing ----

namespace {

// The coverage of a run's glyphs at `scale`, the baseline origin `subpixel` pixels right of a
// whole pixel.
void Rasterize(const PlacedRun& run, double scale, float subpixel)
{
    // The cache lives in the run, written through a const run, so coverage is mutable. It is reset
    // first, so any failure below records empty coverage for this scale and phase, and Draw then
    // skips the run without trying again.
    PlacedRun::Coverage& coverage = run.coverage;
    coverage = {scale, subpixel, {}, {}};
    IDWriteFactory2* factory = Factory();
    if (factory == nullptr || run.glyphs.empty())
        return;
    const auto factor = static_cast<float>(scale);
    std::vector<float> advances(run.advances);
    std::vector<DWRITE_GLYPH_OFFSET> offsets(run.offsets);
    // Advances, offsets and em size are scaled from layout units to device pixels; the run keeps
    // its own values in layout units.
    for (float& advance : advances)
        advance *= factor;
    for (DWRITE_GLYPH_OFFSET& offset : offsets)
        offset = {offset.advanceOffset * factor, offset.ascenderOffset * factor};
    DWRITE_GLYPH_RUN glyphs{};
    glyphs.fontFace = run.face.Get();
    glyphs.fontEmSize = run.emSize * factor;
    glyphs.glyphCount = static_cast<UINT32>(run.glyphs.size());
    glyphs.glyphIndices = run.glyphs.data();
    glyphs.glyphAdvances = advances.data();
    glyphs.glyphOffsets = offsets.data();
    glyphs.isSideways = run.sideways ? TRUE : FALSE;
    glyphs.bidiLevel = run.bidiLevel;
    ComPtr<IDWriteGlyphRunAnalysis> analysis;
    // The baseline origin is (subpixel, 0), so the texture bounds come out relative to it.
    if (FAILED(factory->CreateGlyphRunAnalysis(
            &glyphs, nullptr, DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC,
            DWRITE_MEASURING_MODE_NATURAL, DWRITE_GRID_FIT_MODE_DEFAULT,
            DWRITE_TEXT_ANTIALIAS_MODE_GRAYSCALE, subpixel, 0, analysis.Receive())))
        return;
    // Grayscale antialiasing gives three equal channels on Windows; Wine gives one.
    DWRITE_TEXTURE_TYPE type = DWRITE_TEXTURE_CLEARTYPE_3x1;
    RECT bounds{};
    if (FAILED(analysis->GetAlphaTextureBounds(type, &bounds)) || bounds.right <= bounds.left ||
        bounds.bottom <= bounds.top) {
        type = DWRITE_TEXTURE_ALIASED_1x1;
        if (FAILED(analysis->GetAlphaTextureBounds(type, &bounds)) || bounds.right <= bounds.left ||
            bounds.bottom <= bounds.top)
            return;
    }
    const auto width = static_cast<std::size_t>(bounds.right - bounds.left);
    const auto height = static_cast<std::size_t>(bounds.bottom - bounds.top);
    const std::size_t channels = type == DWRITE_TEXTURE_CLEARTYPE_3x1 ? 3 : 1;
    std::vector<std::uint8_t> texture(width * height * channels);
    if (FAILED(analysis->CreateAlphaTexture(type, &bounds, texture.data(),
                                            static_cast<UINT32>(texture.size()))))
        return;
    // Averages the three channels into one with rounding: (10 + 11 + 12 + 1) / 3 = 11. Byte i is
    // written only after bytes 3i to 3i + 2, all at or past i, have been read, so compacting in
    // place loses nothing.
    if (channels == 3) {
        for (std::size_t i = 0; i < width * height; ++i)
            texture[i] = static_cast<std::uint8_t>(
                (texture[3 * i] + texture[3 * i + 1] + texture[3 * i + 2] + 1) / 3);
        texture.resize(width * height);
    }
    coverage.bounds = {bounds.left, bounds.top, bounds.right, bounds.bottom};
    coverage.alpha = std::move(texture);
}

} // namespace

// Draws every run and underline whose line overlaps the clip vertically, at logical origin (x, y);
// those with colour 0 use `color` made opaque.
void LaidOutText::Draw(Canvas& canvas, double x, double y, std::uint32_t color) const
{
    const double scale = canvas.Scale();
    const Rect clip = canvas.Clip().box;
    if (clip.IsEmpty())
        return;
    // Compares the line's extent with the clip in device pixels.
    const auto visible = [&](float top, float bottom) {
        return (y + bottom) * scale > clip.top && (y + top) * scale < clip.bottom;
    };
    for (const PlacedRun& run : m_Runs) {
        const PlacedLine& line = m_Lines[static_cast<std::size_t>(run.line)];
        if (!visible(line.top, line.bottom))
            continue;
        // The baseline on a whole pixel; across, steps of a quarter pixel.
        const double originX = (x + run.x) * scale;
        const double wholeX = std::floor(originX);
        // Example: originX 10.9 gives wholeX 10 and 0.9 rounded to quarters, 1.0, which carries
        // into left 11 with subpixel 0.
        float subpixel = static_cast<float>(std::round((originX - wholeX) * 4) / 4);
        int left = static_cast<int>(wholeX);
        if (subpixel >= 1.0f) {
            subpixel = 0;
            ++left;
        }
        const int baseline = static_cast<int>(std::lround((y + run.y) * scale));
        // Rasterized again only when the scale or the quarter-pixel phase changed since this run
        // was last drawn.
        if (run.coverage.scale != scale || run.coverage.subpixel != subpixel)
            Rasterize(run, scale, subpixel);
        const PlacedRun::Coverage& coverage = run.coverage;
        if (coverage.alpha.empty())
            continue;
        const std::uint32_t shown = Premultiply(run.color != 0 ? run.color : (color | 0xFF000000u));
        // Coverage bounds are relative to the baseline origin, so they are offset from (left,
        // baseline); the texture is packed, so the row stride is its width.
        canvas.FillCoverage(left + coverage.bounds.left, baseline + coverage.bounds.top,
                            coverage.bounds.Width(), coverage.bounds.Height(),
                            coverage.alpha.data(), coverage.bounds.Width(), shown);
    }
    for (const PlacedUnderline& underline : m_Underlines) {
        if (!visible(underline.top, underline.bottom))
            continue;
        const int top = static_cast<int>(std::lround((y + underline.top) * scale));
        // At least one device pixel tall, however thin the scaled underline.
        const int bottom =
            std::max(top + 1, static_cast<int>(std::lround((y + underline.bottom) * scale)));
        const Rect device{static_cast<int>(std::lround((x + underline.left) * scale)), top,
                          static_cast<int>(std::lround((x + underline.right) * scale)), bottom};
        canvas.FillRect(device,
                        Premultiply(underline.color != 0 ? underline.color : (color | 0xFF000000u)),
                        Operator::Over);
    }
}

} // namespace platform::windows_backend
