/*
 * Reads attribute values without ever failing. ReadNumber is the shared scanner: it skips blanks
 * and a sign and stops at the first non-digit. The colour and rectangle readers build on it and
 * mask or clamp what it returns, while ParseInt uses wcstol.
 */
#include "uikit/attributes/AttributeParsers.h"

#include <cwchar>
#include <cwctype>
#include <string>

namespace uikit {

namespace {

bool IsBlank(wchar_t c)
{
    // Blank means any control character or a space, but not NUL.
    return c != L'\0' && c <= L' ';
}

} // namespace

std::int64_t ReadNumber(std::wstring_view text, std::size_t& at, int base)
{
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'-' || text[at] == L'+'))
        negative = text[at++] == L'-';
    std::int64_t value = 0;
    while (at < text.size()) {
        const wchar_t c = text[at];
        int digit = -1;
        if (c >= L'0' && c <= L'9')
            digit = c - L'0';
        else if (base == 16 && c >= L'a' && c <= L'f')
            digit = c - L'a' + 10;
        else if (base == 16 && c >= L'A' && c <= L'F')
            digit = c - L'A' + 10;
        if (digit < 0)
            break;
        // Once the value reaches 2^40, further digits are consumed but ignored; in base 16 the
        // largest value stored stays below 2^44, far inside 64 bits.
        if (value < (std::int64_t{1} << 40)) // keeps absurd inputs from overflowing
            value = value * base + digit;
        ++at;
    }
    return negative ? -value : value;
}

std::uint32_t ParseColor(std::wstring_view text)
{
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    if (at < text.size() && text[at] == L'#')
        ++at;
    // Only the low 32 bits are kept, so "-1" becomes 0xFFFFFFFF and "#FF0000" becomes 0x00FF0000,
    // with a zero alpha byte.
    return static_cast<std::uint32_t>(ReadNumber(text, at, 16) & 0xFFFFFFFF);
}

std::uint32_t ParseTagColor(std::wstring_view text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == L' ' || text[at] == L'\t'))
        ++at;
    if (at < text.size() && text[at] == L'#')
        ++at;
    std::size_t digits = 0;
    while (at + digits < text.size() && std::iswxdigit(text[at + digits]))
        ++digits;
    // The digit count decides the alpha: "#FF0000" has 6 digits and gives 0xFFFF0000, while
    // "#80FF0000" has 8 and keeps alpha 0x80.
    const std::uint32_t color = ParseColor(text.substr(at));
    // Six digits give an opaque colour.
    return digits <= 6 ? (color | 0xFF000000) : color;
}

int ParseInt(std::wstring_view text)
{
    // wcstol needs a terminated string, which a string_view does not promise.
    const std::wstring copy(text);
    return static_cast<int>(std::wcstol(copy.c_str(), nullptr, 10));
}

namespace {

int ClampCoordinate(std::int64_t value)
{
    constexpr long kLimit = 1L << 24;
    return static_cast<int>(value > kLimit ? kLimit : (value < -kLimit ? -kLimit : value));
}

wchar_t FoldAscii(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

} // namespace

platform::Rect ParseRect(std::wstring_view text)
{
    platform::Rect rect;
    int* parts[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
    std::size_t at = 0;
    for (int* part : parts) {
        *part = ClampCoordinate(ReadNumber(text, at, 10));
        // Exactly one character is skipped after each number, so "10,,20" gives left 10, top 0,
        // right 20 and bottom 0.
        if (at < text.size())
            ++at;
    }
    return rect;
}

bool ParseBool(std::wstring_view value)
{
    return value == L"true";
}

std::wstring ToLowerAscii(std::wstring_view text)
{
    std::wstring lower(text);
    for (wchar_t& c : lower)
        c = FoldAscii(c);
    return lower;
}

} // namespace uikit
