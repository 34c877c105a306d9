#pragma once

#include "ui/FrameSequence.h"
#include "uikit/controls/Label.h"

namespace ui {

// A label whose background image steps through numbered frames (timer 2100); the main window
// starts it, and stops it by killing the timer.
class SequenceLabel : public uikit::Label {
public:
    SequenceLabel();
    ~SequenceLabel() override;
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    void DoInit() override;
    void DoEvent(uikit::UiEvent& event) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void PaintStateImages(platform::DrawContext& dc) override;

    // From the first frame; a running animation keeps its one timer.
    void Start();

    void SetSequenceBkImage(std::wstring_view frameTemplate)
    {
        m_Sequence.frameTemplate = frameTemplate;
    }
    const std::wstring& GetSequenceBkImage() const { return m_Sequence.frameTemplate; }
    void SetSequenceCount(int count) { m_Sequence.count = std::max(count, 0); }
    int GetSequenceCount() const { return m_Sequence.count; }
    void SetSequenceSpan(int span) { m_Sequence.span = std::max(span, 1); }
    int GetSequenceSpan() const { return m_Sequence.span; }

private:
    FrameSequence m_Sequence;
};

} // namespace ui
