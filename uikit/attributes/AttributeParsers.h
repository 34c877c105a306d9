#pragma once

#include "platform/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace uikit {

// How attribute values are read, for every part of the toolkit that reads them (image
// descriptions, tagged text, and the controls' attributes): forgiving, as far as the value
// goes, never failing.

// strtol-like: optional blanks and sign, then digits in `base` (10 or 16); `at` moves past
// what was read. Absurdly long numbers stop growing instead of overflowing. 64 bits wide on
// every system, so that a colour's 32 bits fit with their sign.
std::int64_t ReadNumber(std::wstring_view text, std::size_t& at, int base);

// "#AARRGGBB" or "AARRGGBB" (the "#" optional), as far as hexadecimal digits go.
std::uint32_t ParseColor(std::wstring_view text);

// The colour of a text tag: blanks, then "#RRGGBB" (opaque) or "#AARRGGBB" as written.
std::uint32_t ParseTagColor(std::wstring_view text);

// A decimal integer as "%d" reads it: 0 when there is none.
int ParseInt(std::wstring_view text);

// "left,top,right,bottom": each number read as far as it goes (and kept within +-2^24), one
// separator character skipped after it, whatever it is.
platform::Rect ParseRect(std::wstring_view text);
// True exactly for "true".
bool ParseBool(std::wstring_view value);

// A name as a key that ignores the case of A-Z (names compare so with
// platform::EqualNamesIgnoringCase).
std::wstring ToLowerAscii(std::wstring_view text);

} // namespace uikit
