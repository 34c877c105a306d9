#include "platform/Utf8.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// Length of the sequence a lead byte announces, 0 for bytes that can't lead.
int SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The permitted range of the second byte, which rules out overlong forms, surrogates and
// values above U+10FFFF.
bool SecondByteFits(unsigned char lead, unsigned char second)
{
    switch (lead) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return second >= 0x80 && second <= 0xBF;
    }
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Decodes one character at `bytes[i]`; returns its length, or 0 with `valid` false for a
// maximal invalid subsequence whose length is returned through `skip`.
std::size_t DecodeOne(std::string_view bytes, std::size_t i, char32_t& out, std::size_t& skip)
{
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int length = SequenceLength(lead);
    if (length == 1) {
        out = lead;
        return 1;
    }
    skip = 1;
    if (length == 0)
        return 0;
    if (i + 1 >= bytes.size() || !SecondByteFits(lead, static_cast<unsigned char>(bytes[i + 1])))
        return 0;
    char32_t value = lead & (0x7F >> length);
    value = (value << 6) | (static_cast<unsigned char>(bytes[i + 1]) & 0x3F);
    for (int k = 2; k < length; ++k) {
        skip = k;
        if (i + k >= bytes.size() || !IsContinuation(static_cast<unsigned char>(bytes[i + k])))
            return 0;
        value = (value << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    out = value;
    return static_cast<std::size_t>(length);
}

// Appends one code point as code units: itself in 32-bit units, a surrogate pair above the
// basic plane in 16-bit ones.
template <typename Unit>
std::size_t PutCodePoint(Unit* text, std::size_t out, char32_t value)
{
    if constexpr (sizeof(Unit) == 2) {
        if (value >= 0x10000) {
            value -= 0x10000;
            text[out] = static_cast<Unit>(0xD800 + (value >> 10));
            text[out + 1] = static_cast<Unit>(0xDC00 + (value & 0x3FF));
            return 2;
        }
    }
    text[out] = static_cast<Unit>(value);
    return 1;
}

// Never more units than bytes: a code point of four bytes is at most two units.
template <typename Unit>
#if defined(__GNUC__) && !defined(__clang__)
// Widening ASCII eight bytes at a time is what vector units are for.
__attribute__((optimize("tree-vectorize")))
#endif
std::size_t
DecodeInto(std::string_view bytes, Unit* text)
{
    static_assert(sizeof(Unit) == 2 || sizeof(Unit) == 4);
    std::size_t out = 0;
    std::size_t i = 0;
    const std::size_t size = bytes.size();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    while (i < size) {
        // The common case, ASCII, needs no decoding: sixteen bytes at a time (where the
        // processor has SSE2), then eight, while none has its high bit set.
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        while (i + 16 <= size) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            if (_mm_movemask_epi8(block) != 0)
                break;
            const __m128i low = _mm_unpacklo_epi8(block, zero);
            const __m128i high = _mm_unpackhi_epi8(block, zero);
            auto* to = reinterpret_cast<__m128i*>(text + out);
            if constexpr (sizeof(Unit) == 4) {
                _mm_storeu_si128(to, _mm_unpacklo_epi16(low, zero));
                _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, zero));
                _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, zero));
                _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, zero));
            } else {
                _mm_storeu_si128(to, low);
                _mm_storeu_si128(to + 1, high);
            }
            out += 16;
            i += 16;
        }
#endif
        while (i + 8 <= size) {
            std::uint64_t block;
            std::memcpy(&block, data + i, 8);
            if (block & 0x8080808080808080ull)
                break;
            for (int k = 0; k < 8; ++k)
                text[out + k] = static_cast<Unit>(data[i + k]);
            out += 8;
            i += 8;
        }
        if (i >= size)
            break;
        if (data[i] < 0x80) {
            text[out++] = static_cast<Unit>(data[i++]);
            continue;
        }
        char32_t value = 0;
        std::size_t skip = 0;
        const std::size_t length = DecodeOne(bytes, i, value, skip);
        if (length == 0) {
            text[out++] = static_cast<Unit>(kReplacementCharacter);
            i += skip;
            continue;
        }
        out += PutCodePoint(text, out, value);
        i += length;
    }
    return out;
}

// The code point at `text[i]` and how many units it takes: a surrogate pair is one code point,
// a surrogate alone (or any value no code point has) is U+FFFD.
template <typename Unit>
char32_t NextCodePoint(std::basic_string_view<Unit> text, std::size_t i, std::size_t& units)
{
    units = 1;
    // A wide unit is 16 or 32 bits, never a signed char.
    auto value = static_cast<std::uint32_t>(text[i]); // NOLINT(bugprone-signed-char-misuse)
    if constexpr (sizeof(Unit) == 2) {
        if (value >= 0xD800 && value <= 0xDBFF && i + 1 < text.size()) {
            const auto next = static_cast<std::uint32_t>(text[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                units = 2;
                return static_cast<char32_t>(0x10000 + ((value - 0xD800) << 10) + (next - 0xDC00));
            }
        }
    }
    if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        value = kReplacementCharacter;
    return static_cast<char32_t>(value);
}

template <typename Unit>
std::size_t EncodeInto(std::basic_string_view<Unit> text, char* out)
{
    char* const begin = out;
    std::size_t units = 1;
    for (std::size_t i = 0; i < text.size(); i += units) {
        const char32_t value = NextCodePoint(text, i, units);
        if (value < 0x80) {
            *out++ = static_cast<char>(value);
        } else if (value < 0x800) {
            *out++ = static_cast<char>(0xC0 | (value >> 6));
            *out++ = static_cast<char>(0x80 | (value & 0x3F));
        } else if (value < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (value >> 12));
            *out++ = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (value & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (value >> 18));
            *out++ = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return static_cast<std::size_t>(out - begin);
}

} // namespace

std::wstring DecodeUtf8(std::string_view bytes)
{
    // Never longer than the bytes; cut to size at the end.
    std::wstring text(bytes.size(), L'\0');
    text.resize(DecodeUtf8Into(bytes, text.data()));
    return text;
}

std::size_t DecodeUtf8Into(std::string_view bytes, wchar_t* text)
{
    return DecodeInto(bytes, text);
}

std::size_t EncodeUtf8Into(std::wstring_view text, char* out)
{
    return EncodeInto(text, out);
}

std::string EncodeUtf8(std::wstring_view text)
{
    std::string bytes(text.size() * kMaxUtf8BytesPerCharacter, '\0');
    bytes.resize(EncodeUtf8Into(text, bytes.data()));
    return bytes;
}

std::u16string DecodeUtf8ToUtf16(std::string_view bytes)
{
    std::u16string text(bytes.size(), u'\0');
    text.resize(DecodeInto(bytes, text.data()));
    return text;
}

std::string EncodeUtf8(std::u16string_view text)
{
    std::string bytes(text.size() * kMaxUtf8BytesPerCharacter, '\0');
    bytes.resize(EncodeInto(text, bytes.data()));
    return bytes;
}

bool IsValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t value = 0;
        std::size_t skip = 0;
        const std::size_t length = DecodeOne(bytes, i, value, skip);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::wstring_view CutText(std::wstring_view text, std::size_t units)
{
    if (text.size() <= units)
        return text;
    const auto high = [](wchar_t c) {
        return c >= 0xD800 && c <= 0xDBFF;
    };
    const auto low = [](wchar_t c) {
        return c >= 0xDC00 && c <= 0xDFFF;
    };
    if (units > 0 && high(text[units - 1]) && low(text[units]))
        --units;
    return text.substr(0, units);
}

} // namespace platform
