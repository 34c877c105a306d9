#pragma once

#include "uikit/layout/Container.h"

namespace uikit {

// Children one after another along an axis: fixed sizes first, the rest shared by the
// adjustable children (those that estimate 0 along the axis), the last taking the remainder.
// VerticalLayout and HorizontalLayout are this, along y and along x.
//
// With a separator ("sepheight" / "sepwidth" N) the layout has a band of |N| pixels at one
// edge that drags that edge, resizing the layout itself within its minimum and maximum (and
// never below the band). The band lies over the children there and takes the mouse first:
//
//      N > 0                 N < 0
//   +----------+          +==========+ <- band: drag up to grow
//   |          |          |          |
//   |          |          |          |
//   +==========+ <- band  +----------+
//     drag down to grow
//
// (a horizontal layout: the right edge for N > 0, the left for N < 0). Where the edges end up
// is the parent's business: a band at the near edge suits a layout that its parent puts last,
// after an adjustable neighbour, so that growing moves that edge. With "sepimm" the size
// follows the mouse; otherwise a tracker shows where the edge goes and the size changes when
// the button is let go. A dragged layout keeps the size as its fixed size.
class StackLayout : public Container, private OverlayPainter {
public:
    explicit StackLayout(bool vertical);
    ~StackLayout() override;
    void* GetInterface(std::wstring_view name) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;

    int GetSeparatorSize() const { return m_SeparatorSize; }
    bool IsSeparatorImmediate() const { return m_SeparatorImmediate; }
    // The band in window coordinates; empty without a separator.
    Rect GetSeparatorRect() const;

    void SetManager(PaintManager* manager, Control* parent, bool init) override;
    unsigned GetBehaviourFlags() const override;
    Control* FindControl(const Visitor& visitor, const Point* hit, unsigned flags) override;
    void DoEvent(UiEvent& event) override;

protected:
    void Arrange() override;

private:
    // The tracker of a drag that resizes on release.
    void PaintOverlay(platform::DrawContext& dc, const Rect& paint) override;
    bool IsOverSeparator(Point point) const;
    void BeginDrag(Point mouse);
    void DragTo(Point mouse);
    void EndDrag(Point mouse);
    // Ends a drag without resizing.
    void CancelDrag();
    // Where the dragged edge's band goes for the size being dragged to.
    Rect TrackerRect() const;
    void InvalidateTracker();

    bool m_Vertical;
    int m_SeparatorSize = 0;
    bool m_SeparatorImmediate = false;
    bool m_Dragging = false;
    Point m_DragStart;           // where the button went down
    int m_DragStartSize = 0;     // the layout's size along the axis then
    int m_DragSize = 0;          // the size the drag has come to
    bool m_TrackerShown = false; // registered with the manager as an overlay
};

class VerticalLayout : public StackLayout {
public:
    static constexpr ElementName kElementNames[] = {{L"VerticalLayout"}, {L"VBox"}};
    VerticalLayout()
        : StackLayout(true)
    {
    }
    std::wstring_view GetClass() const override { return L"VerticalLayout"; }
};

class HorizontalLayout : public StackLayout {
public:
    static constexpr ElementName kElementNames[] = {{L"HorizontalLayout"}, {L"HBox"}};
    HorizontalLayout()
        : StackLayout(false)
    {
    }
    std::wstring_view GetClass() const override { return L"HorizontalLayout"; }
};

} // namespace uikit
