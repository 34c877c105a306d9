#pragma once

#include "uikit/core/Control.h"

#include <algorithm>
#include <array>

namespace uikit {

class Container;

// Two arrow buttons, a track and a thumb sized in proportion to the visible part. It scrolls
// its owner container and sends "scroll" asynchronously, repeats merged.
//
//   vertical:  +---+ button1 (thickness square)
//              |   |
//              |###| thumb: track length * view / (view + range), at least kMinThumb
//              |   |
//              +---+ button2
class ScrollBar : public Control {
public:
    static constexpr ElementName kElementNames[] = {{L"ScrollBar"}};
    ScrollBar();
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;

    Container* GetOwner() const { return m_Owner; }
    void SetOwner(Container* owner) { m_Owner = owner; }
    bool IsHorizontal() const { return m_Horizontal; }
    void SetHorizontal(bool horizontal);
    int GetScrollRange() const { return m_Range; }
    void SetScrollRange(int range);
    int GetScrollPos() const { return m_Position; }
    void SetScrollPos(int position);
    int GetLineSize() const { return m_LineSize; }
    void SetLineSize(int size) { m_LineSize = std::max(size, 1); }
    int GetThickness() const { return m_Horizontal ? m_FixedHeight : m_FixedWidth; }

    const Rect& GetButton1Rect() const { return m_Button1; }
    const Rect& GetButton2Rect() const { return m_Button2; }
    const Rect& GetThumbRect() const { return m_Thumb; }

    void SetPos(const Rect& rect, bool invalidate = true) override;
    void DoEvent(UiEvent& event) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void DoPaint(platform::DrawContext& dc, const Rect& paint) override;
    // Its value is the scroll position from 0 to the range, a line a step; a reader moves it as
    // a drag of the thumb does.
    void GetAccessibleInfo(AccessibleInfo& info) const override;
    bool SetAccessibleValue(double value) override;

    static constexpr int kDefaultThickness = 16;
    static constexpr int kMinThumb = 16;
    static constexpr std::uintptr_t kRepeatTimer = 10;

private:
    enum Part { kButton1, kButton2, kThumb, kRail, kBk, kPartCount };
    enum State { kNormal, kHot, kPushed, kDisabled, kStateCount };

    void Layout();
    void ScrollBy(int delta);
    void Scrolled();
    // The part under a point: a button, the thumb, or kRail for the empty track around it.
    int PartAt(Point point) const;
    State StateOf(Part part) const;
    void PaintPart(platform::DrawContext& dc, Part part, const Rect& rect, std::uint32_t color);

    Container* m_Owner = nullptr;
    bool m_Horizontal = false;
    int m_Range = 100;
    int m_Position = 0;
    int m_LineSize = 8;
    int m_ScrollUnit = 1;
    bool m_ShowButton1 = true;
    bool m_ShowButton2 = true;
    Rect m_Button1;
    Rect m_Button2;
    Rect m_Thumb;
    int m_HotPart = -1;
    int m_PushedPart = -1;
    int m_DragOffset = 0;
    int m_RepeatDirection = 0;
    std::uint32_t m_Button1Color = 0;
    std::uint32_t m_Button2Color = 0;
    std::uint32_t m_ThumbColor = 0;
    std::array<std::array<DrawInfo, kStateCount>, kPartCount> m_Images;
};

} // namespace uikit
