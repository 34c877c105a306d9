/*
 * Converts between wchar_t unit indices and code-point offsets. It walks the text and does not
 * count a low surrogate that directly follows a high surrogate. Where wchar_t is 32 bits, every
 * unit counts as one code point. Both directions take time linear in the length of the text.
 */
#include "uikit/core/AccessibleText.h"

#include <algorithm>

namespace uikit {

namespace {

// The second half of a surrogate pair: no code point of its own.
bool ContinuesPair(std::wstring_view text, std::size_t at)
{
    return sizeof(wchar_t) == 2 && at > 0 && text[at] >= 0xDC00 && text[at] < 0xE000 &&
           text[at - 1] >= 0xD800 && text[at - 1] < 0xDC00;
}

int CodePointsBefore(std::wstring_view text, std::size_t index)
{
    // An index past the end is taken as the end of the text.
    index = std::min(index, text.size());
    int count = 0;
    for (std::size_t at = 0; at < index; ++at)
        count += ContinuesPair(text, at) ? 0 : 1;
    return count;
}

} // namespace

platform::AccessibleText MakeAccessibleText(std::wstring shown, std::size_t caret,
                                            std::size_t anchor)
{
    platform::AccessibleText text;
    const int caretAt = CodePointsBefore(shown, caret);
    const int anchorAt = CodePointsBefore(shown, anchor);
    text.text = std::move(shown);
    text.caret = caretAt;
    text.selectionStart = std::min(caretAt, anchorAt);
    // The caret may be either end of the selection, so the two ends are put in order here.
    text.selectionEnd = std::max(caretAt, anchorAt);
    return text;
}

std::size_t UnitIndexOf(std::wstring_view text, int offset)
{
    int count = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (ContinuesPair(text, at))
            continue;
        if (count == offset)
            return at;
        ++count;
    }
    // Reached only when no code point had that number. A negative offset never equals count and
    // gives 0; an offset at or past the last code point gives the end of the text.
    return offset <= 0 ? 0 : text.size();
}

} // namespace uikit
