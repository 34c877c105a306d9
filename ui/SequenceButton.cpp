#include "ui/SequenceButton.h"

#include "uikit/core/PaintManager.h"

namespace ui {

SequenceButton::SequenceButton()
    : m_Sequence(60, true)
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

void SequenceButton::DoInit()
{
    if (m_Sequence.autoStart && m_Manager != nullptr)
        m_Manager->SetTimer(this, FrameSequence::kTimerId,
                            static_cast<std::uint32_t>(m_Sequence.span));
}

void SequenceButton::DoEvent(uikit::UiEvent& event)
{
    Button::DoEvent(event);
    // The frames follow their own timer only (not the fading one).
    if (event.type == uikit::kEventTimer && event.wParam == FrameSequence::kTimerId)
        m_Sequence.Advance(*this);
}

void SequenceButton::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    if (!m_Sequence.SetAttribute(name, value))
        Button::SetAttribute(name, value);
}

} // namespace ui
