#pragma once

#include "uikit/core/Control.h"

#include <memory>
#include <vector>

namespace uikit {

class ScrollBar;

enum class ChildAlign { Left, Center, Right };
enum class ChildVAlign { Top, Center, Bottom };

// A control that owns children and places them in its inset rectangle: this class stacks
// every child over the whole inset; the layouts arrange them. Scroll bars come on demand.
class Container : public Control {
public:
    static constexpr ElementName kElementNames[] = {{L"Container"}};
    Container();
    ~Container() override;
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;

    // The container operations. A refused control is destroyed.
    Control* GetItemAt(int index) const;
    int GetItemIndex(const Control* control) const;
    bool SetItemIndex(Control* control, int index);
    int GetCount() const { return static_cast<int>(m_Items.size()); }
    virtual bool Add(std::unique_ptr<Control> control);
    virtual bool AddAt(std::unique_ptr<Control> control, int index);
    // Removes and destroys (later, when the container defers deletion and has a window).
    virtual bool Remove(Control* control);
    bool RemoveAt(int index);
    virtual void RemoveAll();
    // Removes and hands the control to the caller.
    std::unique_ptr<Control> Take(Control* control);

    const Rect& GetInset() const { return m_Inset; }
    void SetInset(const Rect& inset);
    int GetChildPadding() const { return m_ChildPadding; }
    void SetChildPadding(int padding);
    ChildAlign GetChildAlign() const { return m_ChildAlign; }
    void SetChildAlign(ChildAlign align);
    ChildVAlign GetChildVAlign() const { return m_ChildVAlign; }
    void SetChildVAlign(ChildVAlign align);
    // Kept for the markup's sake: Remove always destroys; Take hands a child out instead.
    bool OwnsChildren() const { return m_AutoDestroy; }
    void SetOwnsChildren(bool owns) { m_AutoDestroy = owns; }
    bool IsDeferredDelete() const { return m_DelayedDestroy; }
    void SetDeferredDelete(bool deferred) { m_DelayedDestroy = deferred; }
    bool IsMouseChildEnabled() const { return m_MouseChildEnabled; }
    void SetMouseChildEnabled(bool enabled) { m_MouseChildEnabled = enabled; }

    // Scrolling: positions are offsets of the content; ranges how much it exceeds the view.
    Size GetScrollPos() const;
    Size GetScrollRange() const;
    virtual void SetScrollPos(Size position);
    void LineUp();
    void LineDown();
    void PageUp();
    void PageDown();
    void HomeUp();
    void EndDown();
    void LineLeft();
    void LineRight();
    void PageLeft();
    void PageRight();
    void HomeLeft();
    void EndRight();
    void EnableScrollBar(bool vertical, bool horizontal);
    ScrollBar* GetVerticalScrollBar() const { return m_VerticalScrollBar.get(); }
    ScrollBar* GetHorizontalScrollBar() const { return m_HorizontalScrollBar.get(); }
    // Places a floating child by its fixed position, size and percentages of this container.
    void SetFloatPos(int index);

    void SetManager(PaintManager* manager, Control* parent, bool init) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void SetEnabled(bool enabled = true) override;
    // Moves the container and arranges its children, once more when a scroll bar came or
    // went (the view changed).
    void SetPos(const Rect& rect, bool invalidate = true) override;
    void Move(Size offset, bool invalidate = true) override;
    Control* FindControl(const Visitor& visitor, const Point* hit, unsigned flags) override;
    void DoEvent(UiEvent& event) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void DoPaint(platform::DrawContext& dc, const Rect& paint) override;
    // The visible items that show in its view (part of them at least), in order, then the
    // visible scroll bars: what scrolls out of view is out of a reader's reach too.
    void GetAccessibleChildren(std::vector<Control*>& children) const override;

protected:
    // Places the children in ContentRect(): here each fills it; the layouts have their ways.
    virtual void Arrange();
    // The rectangle children go in: the item less the inset and the visible scroll bars.
    Rect ContentRect() const;
    // Shows, hides and sizes the scroll bars for content of this size; the view is `rect`.
    // True when a bar appeared or went, so that the view changed and the layout must run again.
    bool ProcessScrollBar(Rect rect, int contentWidth, int contentHeight);
    void DestroyChild(std::unique_ptr<Control> control);
    bool IsVisibleScrollBar(const ScrollBar* bar) const;

    std::vector<std::unique_ptr<Control>> m_Items;
    Rect m_Inset;
    int m_ChildPadding = 0;
    ChildAlign m_ChildAlign = ChildAlign::Left;
    ChildVAlign m_ChildVAlign = ChildVAlign::Top;
    bool m_AutoDestroy = true;
    bool m_DelayedDestroy = true;
    bool m_MouseChildEnabled = true;
    std::unique_ptr<ScrollBar> m_VerticalScrollBar;
    std::unique_ptr<ScrollBar> m_HorizontalScrollBar;
};

} // namespace uikit
