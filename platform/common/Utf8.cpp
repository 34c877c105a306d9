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

} // namespace

std::wstring DecodeUtf8(std::string_view bytes)
{
    // Never longer than the bytes; cut to size at the end.
    std::wstring text(bytes.size(), L'\0');
    text.resize(DecodeUtf8Into(bytes, text.data()));
    return text;
}

#if defined(__GNUC__) && !defined(__clang__)
// Widening ASCII eight bytes at a time is what vector units are for.
__attribute__((optimize("tree-vectorize")))
#endif
std::size_t
DecodeUtf8Into(std::string_view bytes, wchar_t* text)
{
    std::size_t out = 0;
    std::size_t i = 0;
    const std::size_t size = bytes.size();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    while (i < size) {
        // The common case, ASCII, needs no decoding: sixteen bytes at a time (where the
        // processor has SSE2), then eight, while none has its high bit set.
#if defined(__SSE2__)
        static_assert(sizeof(wchar_t) == 4, "widening ASCII into 32-bit characters");
        const __m128i zero = _mm_setzero_si128();
        while (i + 16 <= size) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            if (_mm_movemask_epi8(block) != 0)
                break;
            const __m128i low = _mm_unpacklo_epi8(block, zero);
            const __m128i high = _mm_unpackhi_epi8(block, zero);
            auto* to = reinterpret_cast<__m128i*>(text + out);
            _mm_storeu_si128(to, _mm_unpacklo_epi16(low, zero));
            _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, zero));
            _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, zero));
            _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, zero));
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
                text[out + k] = static_cast<wchar_t>(data[i + k]);
            out += 8;
            i += 8;
        }
        if (i >= size)
            break;
        if (data[i] < 0x80) {
            text[out++] = static_cast<wchar_t>(data[i++]);
            continue;
        }
        char32_t value = 0;
        std::size_t skip = 0;
        const std::size_t length = DecodeOne(bytes, i, value, skip);
        if (length == 0) {
            text[out++] = kReplacementCharacter;
            i += skip;
            continue;
        }
        text[out++] = static_cast<wchar_t>(value);
        i += length;
    }
    return out;
}

std::size_t EncodeUtf8Into(std::wstring_view text, char* out)
{
    char* const begin = out;
    for (wchar_t wide : text) {
        // A wide character is 32 bits here, never a signed char.
        auto value = static_cast<std::uint32_t>(wide); // NOLINT(bugprone-signed-char-misuse)
        if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            value = kReplacementCharacter;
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

std::string EncodeUtf8(std::wstring_view text)
{
    std::string bytes(text.size() * kMaxUtf8BytesPerCharacter, '\0');
    bytes.resize(EncodeUtf8Into(text, bytes.data()));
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

} // namespace platform
