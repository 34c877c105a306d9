#pragma once

#include "ui/Sequenced.h"
#include "uikit/controls/Label.h"

namespace ui {

// A label whose background image steps through numbered frames (timer 2100); the main window
// starts it, and stops it by killing the timer.
class SequenceLabel : public Sequenced<uikit::Label> {
public:
    SequenceLabel();
    ~SequenceLabel() override;
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    void PaintStateImages(platform::DrawContext& dc) override;
    // Frames that step by themselves: an animation to a reader.
    void GetAccessibleInfo(uikit::AccessibleInfo& info) const override;

    // From the first frame; a running animation keeps its one timer.
    void Start();
};

} // namespace ui
