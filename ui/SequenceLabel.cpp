#include "ui/SequenceLabel.h"

#include "uikit/core/PaintManager.h"

namespace ui {

SequenceLabel::SequenceLabel()
    : m_Sequence(30, false)
{
}

SequenceLabel::~SequenceLabel()
{
    if (m_Manager != nullptr)
        m_Manager->KillTimer(this, FrameSequence::kTimerId);
}

std::wstring_view SequenceLabel::GetClass() const
{
    return L"SequenceLabel";
}

void* SequenceLabel::GetInterface(std::wstring_view name)
{
    return name == L"SequenceLabel" ? this : Label::GetInterface(name);
}

void SequenceLabel::DoInit()
{
    if (m_Sequence.autoStart && m_Manager != nullptr)
        m_Manager->SetTimer(this, FrameSequence::kTimerId,
                            static_cast<std::uint32_t>(m_Sequence.span));
}

void SequenceLabel::Start()
{
    m_Sequence.index = 0;
    if (m_Manager != nullptr)
        m_Manager->SetTimer(this, FrameSequence::kTimerId,
                            static_cast<std::uint32_t>(m_Sequence.span));
}

void SequenceLabel::DoEvent(uikit::UiEvent& event)
{
    Label::DoEvent(event);
    if (event.type == uikit::kEventTimer && event.wParam == FrameSequence::kTimerId)
        m_Sequence.Advance(*this);
}

void SequenceLabel::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    if (!m_Sequence.SetAttribute(name, value))
        Label::SetAttribute(name, value);
}

void SequenceLabel::PaintStateImages(platform::DrawContext& /*dc*/) {}

} // namespace ui
