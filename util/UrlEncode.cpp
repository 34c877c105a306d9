/*
 * Escapes a string one byte at a time. The wide variant goes through UTF-8 and back, so a
 * non-ASCII character becomes several %XX runs.
 */
#include "util/UrlEncode.h"

#include "platform/CodePage.h"
#include "util/TextConversion.h"

std::string UrlEncode(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // Each byte yields at most three characters.
    encoded.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // For example, "é" is C3 A9 in UTF-8 and becomes "%C3%A9", and a tab 0x09 becomes "%09".
        if (byte >= 0x21 && byte <= 0x7E) {
            encoded.push_back(c);
        } else if (byte == 0x20) {
            encoded.push_back('+');
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

std::wstring UrlEncodeWide(std::wstring_view text)
{
    return ToWide(UrlEncode(ToNarrow(text, platform::kCodePageUtf8)), platform::kCodePageUtf8);
}
