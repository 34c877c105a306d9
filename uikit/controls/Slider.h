#pragma once

#include "uikit/controls/Progress.h"

namespace uikit {

// A progress bar whose value the user sets: a thumb to drag, a click to jump, the wheel and the
// arrow keys to step. "valuechanged" goes out when the user changed the value: while dragging
// when "imm" is set, else once on release.
class Slider : public Progress {
public:
    static constexpr ElementName kElementNames[] = {{L"Slider"}};
    Slider();
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    unsigned GetBehaviourFlags() const override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void DoEvent(UiEvent& event) override;
    void PaintStateImages(platform::DrawContext& dc) override;
    void GetAccessibleInfo(AccessibleInfo& info) const override;
    // A reader's value is set as a drag that ends there sets it: rounded into the range, and
    // "valuechanged" when it changed.
    bool SetAccessibleValue(double value) override;

    int GetChangeStep() const { return m_Step; }
    // At least 1: a step of 0 or less would never move the value.
    void SetChangeStep(int step) { m_Step = step < 1 ? 1 : step; }
    Size GetThumbSize() const { return m_ThumbSize; }
    void SetThumbSize(Size size);
    bool IsImmediate() const { return m_Immediate; }
    void SetImmediate(bool immediate) { m_Immediate = immediate; }
    enum ThumbImage { kThumbNormal, kThumbHot, kThumbPushed, kThumbImageCount };
    void SetThumbImage(ThumbImage which, std::wstring_view description);

    // Where the thumb is drawn at the current value (window coordinates).
    Rect GetThumbRect();
    // The value under a point of the track, within the range.
    int ValueAt(Point point);

private:
    // The value `steps` steps away, within the range.
    int Stepped(int steps);
    // Sets the value the user chose; true when it changed.
    bool UserSetsValue(int value);
    void NotifyValueChanged();

    int m_Step = 1;
    Size m_ThumbSize{10, 10};
    bool m_Immediate = false;
    bool m_Hot = false;
    bool m_Dragging = false;
    int m_ValueAtPress = 0;
    DrawInfo m_ThumbImages[kThumbImageCount];
};

} // namespace uikit
