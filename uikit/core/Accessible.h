#pragma once

#include "platform/Accessibility.h"

#include <string>

namespace uikit {

// What a control tells a screen reader about itself (see Control::GetAccessibleInfo).
using AccessibleInfo = platform::AccessibleDescription;
using AccessibleRole = platform::AccessibleRole;
using AccessibleChange = platform::AccessibleChange;

// The name a control is read out by, from what it shows: its text with the markup of tagged text
// ("showhtml") and language tokens resolved; else its tooltip; else the "accname" the skin gave.
// Never the control's internal name, which is no word for a user.
class Control;
std::wstring AccessibleNameOf(const Control& control, std::wstring_view shownText);

} // namespace uikit
