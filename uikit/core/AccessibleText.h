#pragma once

#include "uikit/core/Accessible.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace uikit {

// Text boxes keep their caret and selection as indices of wchar_t units, UTF-16 where wide
// characters are 16 bits; a reader counts code points. These convert between the two.

// What a reader reads of a text box: `shown` (its text, or the mask a password box shows) with
// the caret and the other end of the selection, unit indices into it.
platform::AccessibleText MakeAccessibleText(std::wstring shown, std::size_t caret,
                                            std::size_t anchor);
// The unit index at which code point `offset` of `text` starts: 0 for a negative offset, the
// end of the text for one past it.
std::size_t UnitIndexOf(std::wstring_view text, int offset);

} // namespace uikit
