#pragma once

#include "ui/FrameSequence.h"
#include "uikit/core/PaintManager.h"

#include <algorithm>

namespace ui {

// What SequenceButton and SequenceLabel add to their toolkit class: the frames, their markup
// attributes, auto-start when the control joins its window, and a frame per tick of timer 2100.
template <class Base>
class Sequenced : public Base {
public:
    Sequenced(int span, bool roundTrip)
        : m_Sequence(span, roundTrip)
    {
    }

    void SetSequenceBkImage(std::wstring_view frameTemplate)
    {
        m_Sequence.frameTemplate = frameTemplate;
    }
    const std::wstring& GetSequenceBkImage() const { return m_Sequence.frameTemplate; }
    void SetSequenceCount(int count) { m_Sequence.count = std::max(count, 0); }
    int GetSequenceCount() const { return m_Sequence.count; }
    // Takes effect the next time the timer starts.
    void SetSequenceSpan(int span) { m_Sequence.span = std::max(span, 1); }
    int GetSequenceSpan() const { return m_Sequence.span; }

    void DoInit() override
    {
        if (m_Sequence.autoStart)
            StartTimer();
    }
    void DoEvent(uikit::UiEvent& event) override
    {
        Base::DoEvent(event);
        // The frames follow their own timer only (a button's fading has another).
        if (event.type == uikit::kEventTimer && event.wParam == FrameSequence::kTimerId)
            m_Sequence.Advance(*this);
    }
    void SetAttribute(std::wstring_view name, std::wstring_view value) override
    {
        if (!m_Sequence.SetAttribute(name, value))
            Base::SetAttribute(name, value);
    }

protected:
    void StartTimer()
    {
        if (this->m_Manager != nullptr)
            this->m_Manager->SetTimer(this, FrameSequence::kTimerId,
                                      static_cast<std::uint32_t>(m_Sequence.span));
    }

    FrameSequence m_Sequence;
};

} // namespace ui
