#include "platform/Drawing.h"

#include "platform/common/Mnemonics.h"
#include "platform/windows/DirectWriteText.h"
#include "platform/windows/TextBoundaries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

// Fonts, measuring and drawing text with the TextFormat flags, over DirectWrite layouts that are
// kept for the texts drawn again and again (a page repaints the same labels every time).
namespace platform {

using namespace windows_backend;

namespace {

std::wstring UserLocale()
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    return GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 0 ? name : L"en-us";
}

// The desktop's message font: its face, and its size in pixels.
struct DesktopFont {
    std::wstring face = L"Segoe UI";
    int pixelSize = 12;
    int weight = 400;
    bool italic = false;
};

DesktopFont FindDesktopFont()
{
    DesktopFont found;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        return found;
    const LOGFONTW& font = metrics.lfMessageFont;
    if (font.lfFaceName[0] != 0)
        found.face = font.lfFaceName;
    // A negative height is the em; a positive one the cell, of which the em is about 4/5.
    if (font.lfHeight < 0)
        found.pixelSize = -font.lfHeight;
    else if (font.lfHeight > 0)
        found.pixelSize = std::max(1, static_cast<int>(std::lround(font.lfHeight * 0.8)));
    if (font.lfWeight > 0)
        found.weight = static_cast<int>(font.lfWeight);
    found.italic = font.lfItalic != 0;
    return found;
}

const DesktopFont& Desktop()
{
    static const DesktopFont font = FindDesktopFont();
    return font;
}

bool HasFamily(IDWriteFontCollection* fonts, const std::wstring& family)
{
    UINT32 index = 0;
    BOOL exists = FALSE;
    return !family.empty() && SUCCEEDED(fonts->FindFamilyName(family.c_str(), &index, &exists)) &&
           exists;
}

// What the registry substitutes for a face name that names no font file ("MS Shell Dlg").
std::wstring Substitute(const std::wstring& face)
{
    wchar_t value[LF_FACESIZE] = {};
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE,
                     L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
                     face.c_str(), RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

// The family the layouts use for a face: the face itself when the system has it (by its own
// name or one the system replaces with a font it has), else a family that every such desktop
// has. A layout of a family the system lacks draws nothing under some systems' text libraries,
// so a missing face is settled here, once, the same way everywhere.
std::wstring FamilyFor(const std::wstring& face)
{
    static std::mutex lock;
    static std::unordered_map<std::wstring, std::wstring> resolved;
    const std::lock_guard<std::mutex> guard(lock);
    if (const auto found = resolved.find(face); found != resolved.end())
        return found->second;
    std::wstring family = face;
    ComPtr<IDWriteFontCollection> fonts;
    if (IDWriteFactory2* factory = Factory();
        factory != nullptr && SUCCEEDED(factory->GetSystemFontCollection(fonts.Receive(), FALSE))) {
        std::vector<std::wstring> candidates{face, Substitute(face)};
        if (face != Desktop().face)
            candidates.insert(candidates.end(), {Desktop().face, Substitute(Desktop().face)});
        for (const wchar_t* common : {L"Segoe UI", L"Tahoma", L"Microsoft Sans Serif", L"Arial",
                                      L"DejaVu Sans", L"Microsoft YaHei"})
            candidates.emplace_back(common);
        const auto usable =
            std::find_if(candidates.begin(), candidates.end(),
                         [&](const std::wstring& name) { return HasFamily(fonts.Get(), name); });
        if (usable != candidates.end()) {
            family = *usable;
        } else if (ComPtr<IDWriteFontFamily> first;
                   fonts->GetFontFamilyCount() > 0 &&
                   SUCCEEDED(fonts->GetFontFamily(0, first.Receive()))) {
            ComPtr<IDWriteLocalizedStrings> names;
            UINT32 length = 0;
            if (SUCCEEDED(first->GetFamilyNames(names.Receive())) &&
                SUCCEEDED(names->GetStringLength(0, &length))) {
                std::wstring name(length + 1, L'\0');
                if (SUCCEEDED(names->GetString(0, name.data(), length + 1)))
                    family = name.substr(0, length);
            }
        }
    }
    resolved.emplace(face, family);
    return family;
}

// ---- the layouts kept ----

// A text laid out for measuring or drawing: the text as laid out (after prefixes, ellipsis and
// bounding) and its layout.
struct Prepared {
    ShapedText shaped;
    std::shared_ptr<LaidOutText> laidOut;
    // For the TextFormat flags: the logical extent in whole pixels, and whether the layout had
    // the rectangle's width.
    Rect logical;
    bool bounded = false;
};

// The layouts of the most recent texts of this thread, by font, text and what shapes them.
// A thread_local object: with this compiler's threads, those of a thread that ends are freed
// before their destructors run, which then read whatever other threads wrote there meanwhile.
// So only the threads that last as long as the process (the UI thread) lay out through it.
class LayoutCache {
public:
    static LayoutCache& OfThread()
    {
        thread_local LayoutCache cache;
        return cache;
    }

    std::shared_ptr<const Prepared> Find(const std::wstring& key)
    {
        const auto found = m_Index.find(key);
        if (found == m_Index.end())
            return nullptr;
        m_Order.splice(m_Order.begin(), m_Order, found->second);
        return found->second->second;
    }

    void Add(std::wstring key, std::shared_ptr<const Prepared> prepared)
    {
        m_Order.emplace_front(std::move(key), std::move(prepared));
        m_Index[m_Order.front().first] = m_Order.begin();
        if (m_Order.size() > kCapacity) {
            m_Index.erase(m_Order.back().first);
            m_Order.pop_back();
        }
    }

private:
    // A page has some dozens of texts; a list or a tree in view some dozens more.
    static constexpr std::size_t kCapacity = 256;
    using Entry = std::pair<std::wstring, std::shared_ptr<const Prepared>>;
    std::list<Entry> m_Order; // most recent first
    std::unordered_map<std::wstring, std::list<Entry>::iterator> m_Index;
};

void AppendNumber(std::wstring& key, long long value)
{
    wchar_t bytes[sizeof(value) / sizeof(wchar_t)];
    std::memcpy(bytes, &value, sizeof(value));
    key.append(bytes, std::size(bytes));
}

std::wstring KeyOf(const Font& font, std::wstring_view text, unsigned kind, int width, int height)
{
    std::wstring key;
    key.reserve(font.Face().size() + text.size() + 40);
    AppendNumber(key, font.PixelSize());
    AppendNumber(key, font.Weight() | (font.IsItalic() ? 0x10000 : 0) |
                          (font.IsUnderline() ? 0x20000 : 0));
    AppendNumber(key, kind);
    AppendNumber(key, width);
    AppendNumber(key, height);
    AppendNumber(key, static_cast<long long>(font.Face().size()));
    key += font.Face();
    key += text;
    return key;
}

// The kind of a one-line layout, beside the TextFormat flags in the cache's keys.
constexpr unsigned kOneLine = 0x80000000u;

Rect LogicalOf(const LaidOutText& text)
{
    const int left = FloorPixels(text.Left());
    return {left, 0, CeilPixels(text.Left() + text.Width()), CeilPixels(text.Height())};
}

// One line of text drawn without any format, in one paragraph.
std::shared_ptr<const Prepared> LineLayout(const Font& font, std::wstring_view text)
{
    LayoutCache& cache = LayoutCache::OfThread();
    std::wstring key = KeyOf(font, text, kOneLine, 0, 0);
    if (auto found = cache.Find(key))
        return found;
    auto prepared = std::make_shared<Prepared>();
    prepared->shaped = ToShapedText(text, true);
    LayoutSpec spec;
    spec.font = &font;
    spec.text = prepared->shaped.text;
    spec.rightToLeft = DirectionOfText(spec.text) == TextDirection::RightToLeft;
    prepared->laidOut = LaidOutText::Create(spec);
    if (prepared->laidOut)
        prepared->logical = LogicalOf(*prepared->laidOut);
    cache.Add(std::move(key), prepared);
    return prepared;
}

constexpr wchar_t kEllipsis = 0x2026;

// Where to cut the characters [from, to) of a line so that they and an ellipsis fit `room`
// pixels: the end of the last whole grapheme that fits (from itself when none does).
std::uint32_t EllipsisCut(const LaidOutText& text, const std::vector<bool>& clusterStarts,
                          std::uint32_t from, std::uint32_t to, float room)
{
    const std::vector<CharacterEdges>& edges = text.Edges();
    float left = 0;
    float right = 0;
    bool any = false;
    std::uint32_t cut = from;
    for (std::uint32_t at = from; at < to && at < edges.size(); ++at) {
        if (clusterStarts[at])
            cut = at; // every grapheme before this one fitted
        if (!edges[at].placed)
            continue;
        const float a = std::min(edges[at].leading, edges[at].trailing);
        const float b = std::max(edges[at].leading, edges[at].trailing);
        left = any ? std::min(left, a) : a;
        right = any ? std::max(right, b) : b;
        any = true;
        if (right - left > room)
            return cut;
    }
    return to;
}

std::shared_ptr<const Prepared> FormatText(const Font& font, std::wstring_view text,
                                           const Rect& rect, unsigned format)
{
    format &= ~static_cast<unsigned>(kTextCalcRect);
    const bool singleLine = format & kTextSingleLine;
    const bool wraps = (format & kTextWordBreak) && !singleLine;
    const bool ellipsis = format & kTextEndEllipsis;
    const bool bounded = wraps || ellipsis;
    const int width = bounded ? std::max(0, rect.Width()) : 0;
    const int height = wraps && ellipsis ? std::max(0, rect.Height()) : 0;
    LayoutCache& cache = LayoutCache::OfThread();
    std::wstring key = KeyOf(font, text, format, width, height);
    if (auto found = cache.Find(key))
        return found;

    std::wstring shown(text);
    if (singleLine)
        std::replace_if(
            shown.begin(), shown.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
    std::size_t mnemonic = std::wstring::npos;
    if (!(format & kTextNoPrefix))
        mnemonic = StripPrefixes(shown);

    auto prepared = std::make_shared<Prepared>();
    prepared->bounded = bounded;
    const TextAlign align = (format & kTextRight)    ? TextAlign::Right
                            : (format & kTextCenter) ? TextAlign::Center
                                                     : TextAlign::Left;
    const auto layOut = [&] {
        ShapedText& shaped = prepared->shaped;
        shaped = ToShapedText(shown, singleLine);
        LayoutSpec spec;
        spec.font = &font;
        spec.text = shaped.text;
        spec.width = bounded ? static_cast<float>(std::max(1, width)) : 0;
        spec.wrap = wraps;
        spec.align = align;
        spec.rightToLeft = DirectionOfText(shaped.text) == TextDirection::RightToLeft;
        if (mnemonic < shown.size() && shaped.IsShaped(mnemonic)) {
            std::size_t end = mnemonic + 1;
            while (end < shown.size() && !shaped.IsShaped(end))
                ++end;
            if (end < shown.size() && shown[end] >= 0xDC00 && shown[end] < 0xE000)
                ++end; // the second half of a surrogate pair
            spec.ranges.push_back({shaped.offsets[mnemonic], shaped.offsets[end], nullptr, 0, 1});
        }
        prepared->laidOut = LaidOutText::Create(spec);
    };
    layOut();

    if (ellipsis && prepared->laidOut) {
        // Lines too wide end in an ellipsis; wrapped text that runs out of height ends in one
        // on the last line that fits.
        const float ellipsisWidth = [&] {
            const auto sign = LineLayout(font, std::wstring_view(&kEllipsis, 1));
            return sign->laidOut ? sign->laidOut->Width() : 0.0f;
        }();
        const LaidOutText& laid = *prepared->laidOut;
        const ShapedText& shaped = prepared->shaped;
        const std::vector<PlacedLine>& lines = laid.Lines();
        const float room = static_cast<float>(width) - ellipsisWidth;
        // Cuts in the shown text, the last first so that earlier offsets stay valid.
        std::vector<std::pair<std::size_t, std::size_t>> cuts;
        if (wraps) {
            std::size_t fitting = 0;
            while (fitting < lines.size() &&
                   CeilPixels(lines[fitting].bottom) <= std::max(0, rect.Height()))
                ++fitting;
            fitting = std::max<std::size_t>(fitting, 1);
            if (fitting < lines.size()) {
                const PlacedLine& last = lines[fitting - 1];
                const std::uint32_t cut = EllipsisCut(laid, shaped.clusterStarts, last.start,
                                                      last.start + last.length, room);
                cuts.emplace_back(shaped.CharacterAt(cut), shown.size());
            }
        } else {
            for (std::size_t i = lines.size(); i-- > 0;) {
                const PlacedLine& line = lines[i];
                const std::uint32_t end = line.start + line.length - line.newlineLength;
                const std::uint32_t cut =
                    EllipsisCut(laid, shaped.clusterStarts, line.start, end, room);
                const auto lineWidth = [&] {
                    const auto ranges = laid.Ranges(static_cast<int>(i), line.start, end);
                    return ranges.empty() ? 0.0f : ranges.back().second - ranges.front().first;
                }();
                if (lineWidth > static_cast<float>(width) && cut < end)
                    cuts.emplace_back(shaped.CharacterAt(cut), shaped.CharacterAt(end));
            }
        }
        if (!cuts.empty()) {
            for (const auto& [from, to] : cuts)
                shown.replace(from, to - from, 1, kEllipsis);
            if (mnemonic != std::wstring::npos && mnemonic >= cuts.back().first)
                mnemonic = std::wstring::npos;
            layOut();
        }
    }
    if (prepared->laidOut)
        prepared->logical = LogicalOf(*prepared->laidOut);
    cache.Add(std::move(key), prepared);
    return prepared;
}

} // namespace

// ---- Font ----

std::unique_ptr<Font> Font::Create(std::wstring_view face, int pixelSize, int weight, bool italic,
                                   bool underline)
{
    if (pixelSize <= 0 || pixelSize > 2048)
        return nullptr;
    weight = std::clamp(weight, 100, 1000);
    auto* description = new Description{
        FamilyFor(std::wstring(face.empty() ? std::wstring_view(Desktop().face) : face)),
        static_cast<float>(pixelSize),
        static_cast<DWRITE_FONT_WEIGHT>(std::min(weight, 950)),
        italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL,
        {}};
    if (IDWriteFactory2* factory = Factory()) {
        static const std::wstring locale = UserLocale();
        factory->CreateTextFormat(description->family.c_str(), nullptr, description->weight,
                                  description->style, DWRITE_FONT_STRETCH_NORMAL, description->size,
                                  locale.c_str(), description->format.Receive());
        ComPtr<IDWriteTextFormat1> format;
        if (description->format && FontFallback() != nullptr &&
            SUCCEEDED(description->format->QueryInterface(
                __uuidof(IDWriteTextFormat1), reinterpret_cast<void**>(format.Receive()))))
            format->SetFontFallback(FontFallback());
    }
    return std::unique_ptr<Font>(
        new Font(description, std::wstring(face), pixelSize, weight, italic, underline));
}

void PrepareFonts()
{
    // A layout of Latin and CJK text settles the desktop's family and loads the fallback font:
    // the system's collection, its fallback list and the fonts' files are the process's. Laid
    // out past the thread's layout cache, which a thread that ends must not have (see there).
    const std::unique_ptr<Font> font = Font::CreateDefault();
    if (!font)
        return;
    LayoutSpec spec;
    spec.font = font.get();
    spec.text = L"Aa \u4E2D\u6587";
    LaidOutText::Create(spec);
}

std::unique_ptr<Font> Font::CreateDefault()
{
    const DesktopFont& desktop = Desktop();
    return Create(desktop.face, desktop.pixelSize, desktop.weight, desktop.italic, false);
}

Font::Font(Description* description, std::wstring face, int pixelSize, int weight, bool italic,
           bool underline)
    : m_Description(description)
    , m_Face(std::move(face))
    , m_PixelSize(pixelSize)
    , m_Weight(weight)
    , m_Italic(italic)
    , m_Underline(underline)
{
}

Font::~Font()
{
    delete m_Description;
}

const FontMetrics& Font::Metrics() const
{
    if (m_Metrics)
        return *m_Metrics;
    auto metrics = std::make_unique<FontMetrics>();
    // The face the layouts really use for Latin text (the family asked for, its replacement, or
    // the fallback for a family the system lacks).
    const auto sample = LineLayout(*this, L"x");
    if (sample->laidOut && !sample->laidOut->Runs().empty()) {
        DWRITE_FONT_METRICS design{};
        sample->laidOut->Runs().front().face->GetMetrics(&design);
        if (design.designUnitsPerEm > 0) {
            const double perUnit =
                static_cast<double>(m_Description->size) / design.designUnitsPerEm;
            metrics->ascent = static_cast<int>(std::ceil(design.ascent * perUnit - 1e-3));
            metrics->descent = static_cast<int>(std::ceil(design.descent * perUnit - 1e-3));
            metrics->externalLeading = static_cast<int>(std::lround(design.lineGap * perUnit));
        }
    }
    metrics->height = metrics->ascent + metrics->descent;
    constexpr std::wstring_view kLetters = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const auto letters = LineLayout(*this, kLetters);
    if (letters->laidOut)
        metrics->averageCharWidth = static_cast<int>(
            std::lround(letters->laidOut->Width() / static_cast<float>(kLetters.size())));
    // The widest glyph is not something the layout library reports; "W" stands in for it.
    metrics->maxCharWidth = std::max(metrics->averageCharWidth, MeasureTextLine(*this, L"W").width);
    m_Metrics = std::move(metrics);
    return *m_Metrics;
}

// ---- measuring ----

TextSize MeasureTextLine(const Font& font, std::wstring_view text)
{
    const auto line = LineLayout(font, text);
    if (!line->laidOut)
        return {};
    const LaidOutText& laid = *line->laidOut;
    return {CeilPixels(laid.Width()), CeilPixels(laid.Height()),
            RoundPixels(laid.Lines().front().baseline)};
}

Rect MeasureText(const Font& font, std::wstring_view text, const Rect& rect, unsigned format)
{
    const auto formatted = FormatText(font, text, rect, format);
    const Rect& logical = formatted->logical;
    const int width =
        formatted->bounded ? std::min(logical.Width(), std::max(0, rect.Width())) : logical.Width();
    return {rect.left, rect.top, rect.left + width, rect.top + logical.Height()};
}

std::vector<std::size_t> CursorPositions(const Font& font, std::wstring_view text)
{
    const ShapedText shaped = ToShapedText(text, true);
    (void)font; // clusters are the text's own, whatever draws them
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == 0 || i == text.size() ||
            (shaped.IsShaped(i) && shaped.clusterStarts[shaped.offsets[i]]))
            positions.push_back(i);
    }
    return positions;
}

int CaretX(const Font& font, std::wstring_view text, std::size_t at)
{
    const auto line = LineLayout(font, text);
    if (!line->laidOut)
        return 0;
    const std::uint32_t position = line->shaped.offsets[std::min(at, text.size())];
    return RoundPixels(line->laidOut->CaretX(position));
}

std::size_t CaretAt(const Font& font, std::wstring_view text, int x)
{
    const auto line = LineLayout(font, text);
    if (!line->laidOut)
        return 0;
    const std::uint32_t position =
        line->laidOut->PositionAt(0, static_cast<float>(x), line->shaped.clusterStarts);
    return std::min(line->shaped.CharacterAt(position), text.size());
}

std::size_t FitTextLine(const Font& font, std::wstring_view text, int maxWidth)
{
    if (text.empty() || maxWidth <= 0)
        return 0;
    const auto line = LineLayout(font, text);
    if (!line->laidOut)
        return 0;
    const LaidOutText& laid = *line->laidOut;
    if (CeilPixels(laid.Width()) <= maxWidth)
        return text.size();
    // The characters whose far edge is within maxWidth, in reading order from the first; a
    // cluster counts whole.
    const ShapedText& shaped = line->shaped;
    const std::vector<CharacterEdges>& edges = laid.Edges();
    const float limit = static_cast<float>(maxWidth);
    std::uint32_t fits = 0;
    for (std::uint32_t at = 0; at < edges.size(); ++at) {
        if (shaped.clusterStarts[at])
            fits = at;
        const CharacterEdges& edge = edges[at];
        if (edge.placed && std::max(edge.leading, edge.trailing) > limit + 1e-3f)
            return shaped.CharacterAt(fits);
    }
    return text.size();
}

// ---- drawing ----

void DrawContext::Text(const Font& font, std::wstring_view text, Rect& rect, std::uint32_t color,
                       unsigned format)
{
    if (format & kTextCalcRect) {
        rect = MeasureText(font, text, rect, format);
        return;
    }
    const auto formatted = FormatText(font, text, rect, format);
    if (!formatted->laidOut)
        return;
    const Rect& logical = formatted->logical;
    const int boxWidth = std::max(0, rect.Width());
    // A layout without a width aligns its lines to its widest one; the block itself is placed
    // in the rectangle here.
    int x = rect.left;
    if (!formatted->bounded) {
        if (format & kTextRight)
            x += boxWidth - logical.Width();
        else if (format & kTextCenter)
            x += (boxWidth - logical.Width()) / 2;
    }
    const bool singleLine = format & kTextSingleLine;
    int y = rect.top;
    if (singleLine && (format & kTextVCenter))
        y += (rect.Height() - logical.Height()) / 2;
    else if (singleLine && (format & kTextBottom))
        y += rect.Height() - logical.Height();

    Canvas& canvas = m_Context->canvas;
    const bool clipped = !(format & kTextNoClip);
    if (clipped)
        canvas.PushClip(canvas.Device(
            {rect.left, rect.top, rect.left + boxWidth, rect.top + std::max(0, rect.Height())}));
    formatted->laidOut->Draw(canvas, x - logical.left, y, color);
    if (clipped)
        canvas.PopClip();
}

void DrawContext::TextLine(const Font& font, std::wstring_view text, int x, int y,
                           std::uint32_t color)
{
    const auto line = LineLayout(font, text);
    if (line->laidOut)
        line->laidOut->Draw(m_Context->canvas, x - line->logical.left, y, color);
}

} // namespace platform
