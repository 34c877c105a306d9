#pragma once

#include "platform/TextLayout.h"

#include <cstddef>
#include <string_view>
#include <vector>

// Internal to the Windows backend: where carets stop and words lie in UTF-16 text, which the
// text layout library does not say. Grapheme clusters follow the extended cluster rules in
// the parts that matter for editing (a letter with its combining marks, surrogate pairs, CR LF,
// emoji with modifiers, variation selectors and joiners, flag pairs, Hangul syllables); words are
// runs of letters and digits of any script (with their marks), as the Linux backend finds them:
// an apostrophe or a point ends a word, and a run of ideographs is one word.
namespace platform::windows_backend {

// One flag per code unit: whether a grapheme cluster begins there.
std::vector<bool> ClusterStarts(std::wstring_view text);

struct WordBoundaries {
    std::vector<std::size_t> starts; // ascending
    std::vector<std::size_t> ends;   // ascending, one per start
};
WordBoundaries FindWords(std::wstring_view text);

// The direction of the first strong letter; left to right without one.
TextDirection DirectionOfText(std::wstring_view text);

} // namespace platform::windows_backend
