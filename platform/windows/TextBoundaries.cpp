/*
 * Finds grapheme cluster starts, word spans and the leading direction of UTF-16 text. It first
 * decodes the text into code points that keep their code-unit index and length. ClusterStarts
 * walks those points in pairs through Joins, which tests in order: CR LF, controls, extending
 * marks and joiners, regional-indicator parity, and Hangul syllable sequences. FindWords scans for
 * runs of word characters with their marks, and DirectionOfText returns at the first strong
 * letter. Character classes come from fixed code-point ranges and, for values up to 0xFFFF, from
 * GetStringTypeW.
 */
#include "platform/windows/TextBoundaries.h"

#include <windows.h>

#include <cstdint>

namespace platform::windows_backend {

namespace {

struct CodePoint {
    char32_t value;
    std::size_t at;     // index of its first code unit
    std::size_t length; // 1, or 2 for a surrogate pair
};

// Pairs a high surrogate with the low one after it; a lone surrogate of either kind becomes a
// point of its own with length 1. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600 at the index of its first unit.
std::vector<CodePoint> Decode(std::wstring_view text)
{
    std::vector<CodePoint> points;
    points.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(text[i]));
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size()) {
            const auto low = static_cast<char32_t>(static_cast<std::uint16_t>(text[i + 1]));
            if (low >= 0xDC00 && low < 0xE000) {
                points.push_back({0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), i, 2});
                ++i;
                continue;
            }
        }
        points.push_back({unit, i, 1});
    }
    return points;
}

// Callers only pass values up to 0xFFFF and test c > 0xFFFF first, because the cast keeps just one
// code unit. A failed lookup leaves the type 0.
WORD TypeOf(DWORD kind, char32_t c)
{
    WORD type = 0;
    const auto unit = static_cast<wchar_t>(c);
    GetStringTypeW(kind, &unit, 1, &type);
    return type;
}

bool InRange(char32_t c, char32_t first, char32_t last)
{
    return c >= first && c <= last;
}

// Marks and the other characters that extend the cluster before them.
bool IsExtend(char32_t c)
{
    if (c == 0x200C || c == 0x200D || InRange(c, 0xFE00, 0xFE0F) || InRange(c, 0x1F3FB, 0x1F3FF) ||
        InRange(c, 0xE0020, 0xE007F) || InRange(c, 0xE0100, 0xE01EF))
        return true;
    if (c > 0xFFFF)
        return InRange(c, 0x1D165, 0x1D169) || InRange(c, 0x1D16D, 0x1D172) ||
               InRange(c, 0x1D17B, 0x1D182);
    // Combining marks: non-spacing, and the spacing vowel signs of the Indic scripts.
    return (TypeOf(CT_CTYPE3, c) & (C3_NONSPACING | C3_VOWELMARK)) != 0 ||
           InRange(c, 0x0300, 0x036F) || InRange(c, 0x1AB0, 0x1AFF) || InRange(c, 0x1DC0, 0x1DFF) ||
           InRange(c, 0x20D0, 0x20FF) || InRange(c, 0xFE20, 0xFE2F);
}

bool IsControl(char32_t c)
{
    return c < 0x20 || InRange(c, 0x7F, 0x9F) || c == 0x2028 || c == 0x2029;
}

bool IsRegionalIndicator(char32_t c)
{
    return InRange(c, 0x1F1E6, 0x1F1FF);
}

bool IsPictographic(char32_t c)
{
    return InRange(c, 0x1F000, 0x1FAFF) || InRange(c, 0x2600, 0x27BF) || c == 0x2764;
}

enum class Hangul { None, L, V, T, LV, LVT };

// Among precomposed syllables, every 28th value from 0xAC00 has no trailing consonant, so 0xAC00
// is LV and 0xAC01 is LVT.
Hangul HangulOf(char32_t c)
{
    if (InRange(c, 0x1100, 0x115F) || InRange(c, 0xA960, 0xA97C))
        return Hangul::L;
    if (InRange(c, 0x1160, 0x11A7) || InRange(c, 0xD7B0, 0xD7C6))
        return Hangul::V;
    if (InRange(c, 0x11A8, 0x11FF) || InRange(c, 0xD7CB, 0xD7FB))
        return Hangul::T;
    if (InRange(c, 0xAC00, 0xD7A3))
        return (c - 0xAC00) % 28 == 0 ? Hangul::LV : Hangul::LVT;
    return Hangul::None;
}

// A leading consonant joins any vowel-bearing part that follows. A vowel or LV joins a vowel or
// trailing consonant, and a trailing consonant or LVT joins only another trailing consonant.
bool HangulJoins(Hangul before, Hangul after)
{
    switch (before) {
    case Hangul::L:
        return after == Hangul::L || after == Hangul::V || after == Hangul::LV ||
               after == Hangul::LVT;
    case Hangul::LV:
    case Hangul::V:
        return after == Hangul::V || after == Hangul::T;
    case Hangul::LVT:
    case Hangul::T:
        return after == Hangul::T;
    case Hangul::None:
        break;
    }
    return false;
}

// Letters and digits of any script, ideographs and kana included.
bool IsWordCharacter(char32_t c)
{
    if (c > 0xFFFF) {
        // Ideographs, historic scripts and the mathematical letters; emoji and symbols are none.
        return InRange(c, 0x20000, 0x3FFFF) || InRange(c, 0x10000, 0x1BFFF) ||
               InRange(c, 0x1D400, 0x1D7FF);
    }
    return (TypeOf(CT_CTYPE1, c) & (C1_ALPHA | C1_DIGIT)) != 0;
}

// Whether `c` belongs to the cluster of the character before it; `regionalRun` regional
// indicators come right before `c`.
bool Joins(char32_t before, char32_t c, std::size_t regionalRun)
{
    // CR LF is tested before the control rule so that the control rule does not split it.
    if (before == U'\r' && c == U'\n')
        return true;
    if (IsControl(before) || IsControl(c))
        return false;
    if (IsExtend(c) || (before == 0x200D && IsPictographic(c)))
        return true;
    // regionalRun counts the indicators before c, the one before it included. With four in a row
    // the runs are 0, 1, 2, 3, so c joins at 1 and 3 and the indicators split into pairs.
    if (IsRegionalIndicator(c) && IsRegionalIndicator(before))
        return regionalRun % 2 == 1;
    return HangulJoins(HangulOf(before), HangulOf(c));
}

} // namespace

std::vector<bool> ClusterStarts(std::wstring_view text)
{
    // Only the first unit of each point is written, so low surrogates keep false. Empty text gives
    // an empty vector.
    std::vector<bool> starts(text.size(), false);
    const std::vector<CodePoint> points = Decode(text);
    std::size_t regionalRun = 0; // regional indicators in a row before this point
    for (std::size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i].value;
        starts[points[i].at] = i == 0 || !Joins(points[i - 1].value, c, regionalRun);
        regionalRun = IsRegionalIndicator(c) ? regionalRun + 1 : 0;
    }
    return starts;
}

WordBoundaries FindWords(std::wstring_view text)
{
    WordBoundaries words;
    const std::vector<CodePoint> points = Decode(text);
    std::size_t i = 0;
    while (i < points.size()) {
        if (!IsWordCharacter(points[i].value)) {
            ++i;
            continue;
        }
        // Marks extend a word but cannot start one, and anything else ends it, so "it's" gives [0,
        // 2) and [3, 4).
        std::size_t end = i + 1;
        while (end < points.size() &&
               (IsWordCharacter(points[end].value) || IsExtend(points[end].value)))
            ++end;
        words.starts.push_back(points[i].at);
        // The end is the first unit of the point that stopped the run, or the text's length.
        words.ends.push_back(end < points.size() ? points[end].at : text.size());
        i = end;
    }
    return words;
}

TextDirection DirectionOfText(std::wstring_view text)
{
    for (const CodePoint& point : Decode(text)) {
        const char32_t c = point.value;
        // Supplementary values skip GetStringTypeW. The right-to-left ranges are tested before
        // IsWordCharacter because its 0x10000 to 0x1BFFF range also covers 0x10800 to 0x10FFF.
        if (c > 0xFFFF) {
            if (InRange(c, 0x10800, 0x10FFF) || InRange(c, 0x1E800, 0x1EFFF))
                return TextDirection::RightToLeft;
            if (IsWordCharacter(c))
                return TextDirection::LeftToRight;
            continue;
        }
        const WORD type = TypeOf(CT_CTYPE2, c);
        if (type == C2_RIGHTTOLEFT)
            return TextDirection::RightToLeft;
        // Only alphabetic left-to-right characters count as strong here; other characters of that
        // class are passed over.
        if (type == C2_LEFTTORIGHT && (TypeOf(CT_CTYPE1, c) & C1_ALPHA))
            return TextDirection::LeftToRight;
    }
    return TextDirection::LeftToRight;
}

} // namespace platform::windows_backend
