/*
 * Names the frame-stepping label for markup and interface lookups, with span 30 and one-way
 * frames; unlike the button it draws no state images, can restart from its first frame, and kills
 * its timer on destruction when it has a manager.
 */
#include "ui/SequenceLabel.h"

namespace ui {

SequenceLabel::SequenceLabel()
    : Sequenced(30, false)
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

void SequenceLabel::Start()
{
    m_Sequence.index = 0;
    StartTimer();
}

void SequenceLabel::PaintStateImages(platform::DrawContext& /*dc*/) {}

void SequenceLabel::GetAccessibleInfo(uikit::AccessibleInfo& info) const
{
    Sequenced::GetAccessibleInfo(info);
    info.role = uikit::AccessibleRole::Animation;
}

} // namespace ui
