/*
 * Names the frame-stepping button for markup and interface lookups; its frames use span 60 and run
 * round trip.
 */
#include "ui/SequenceButton.h"

namespace ui {

SequenceButton::SequenceButton()
    : Sequenced(60, true)
{
}

std::wstring_view SequenceButton::GetClass() const
{
    return L"SequenceButton";
}

void* SequenceButton::GetInterface(std::wstring_view name)
{
    return name == L"SequenceButton" ? this : Button::GetInterface(name);
}

} // namespace ui
