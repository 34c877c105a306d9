#pragma once

#include "uikit/controls/Label.h"

namespace uikit {

// A bar whose fore image grows with the value, from the left (or up from the bottom).
class Progress : public Label {
public:
    static constexpr ElementName kElementNames[] = {{L"Progress"}};
    Progress();
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void PaintStateImages(platform::DrawContext& dc) override;
    void GetAccessibleInfo(AccessibleInfo& info) const override;

    bool IsHorizontal() const { return m_Horizontal; }
    void SetHorizontal(bool horizontal);
    int GetMinValue() const { return m_Min; }
    void SetMinValue(int value);
    int GetMaxValue() const { return m_Max; }
    void SetMaxValue(int value);
    int GetValue() const { return m_Value; }
    void SetValue(int value);
    const std::wstring& GetForeImage() const { return m_ForeImage.GetDescription(); }
    void SetForeImage(std::wstring_view description);
    // The rectangle the fore image fills at the current value (window coordinates).
    Rect ForeRect();

private:
    bool m_Horizontal = true;
    int m_Min = 0;
    int m_Max = 100;
    int m_Value = 0;
    DrawInfo m_ForeImage;
};

} // namespace uikit
