#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 <-> wide text, with no dependence on the locale. Wide characters are UTF-32 code
// points where wchar_t has 32 bits (Linux) and UTF-16 code units where it has 16 (Windows):
// there a code point above U+FFFF is a surrogate pair.
namespace platform {

inline constexpr wchar_t kReplacementCharacter = 0xFFFD;

// Decodes UTF-8. Each maximal invalid subsequence becomes one U+FFFD, as the Windows converter
// does when it is not asked to refuse invalid input.
std::wstring DecodeUtf8(std::string_view bytes);

// Decodes UTF-8 into `out`, which must hold bytes.size() wide characters (a pair of surrogates
// comes from four bytes). Returns the number written.
std::size_t DecodeUtf8Into(std::string_view bytes, wchar_t* out);

// Largest number of bytes EncodeUtf8Into writes for `length` wide characters.
inline constexpr std::size_t kMaxUtf8BytesPerCharacter = 4;

// Encodes wide text as UTF-8 into `out`, which must hold text.size() * 4 bytes. A surrogate
// pair is one code point; a surrogate alone and values above U+10FFFF are written as U+FFFD.
// Returns the number of bytes written.
std::size_t EncodeUtf8Into(std::wstring_view text, char* out);

std::string EncodeUtf8(std::wstring_view text);

// The same for UTF-16 whatever wchar_t is here (the tests of the 16-bit form run everywhere).
std::u16string DecodeUtf8ToUtf16(std::string_view bytes);
std::string EncodeUtf8(std::u16string_view text);

bool IsValidUtf8(std::string_view bytes);

// The first `units` wide characters of `text` (all of it when it is shorter), one fewer when the
// cut would part the two halves of a surrogate pair: text cut to a buffer's size stays whole
// characters on Windows too.
std::wstring_view CutText(std::wstring_view text, std::size_t units);

} // namespace platform
