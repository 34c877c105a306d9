/*
 * Implements the Container. It owns its children as a vector of unique pointers, places them
 * inside ContentRect() (the item less the inset and any visible scroll bars), scrolls them by
 * moving them, paints them clipped, and finds controls by hit or by visitor. Markup attributes go
 * through a static table before falling back to Control. SetPos calls Control::SetPos and then
 * runs the virtual Arrange until ContentRect() settles, so subclasses that override Arrange and
 * call ProcessScrollBar get another pass whenever a bar appears or goes. Children that are removed
 * reach the manager's deletion queue or are destroyed at once.
 */
#include "uikit/layout/Container.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/PaintManager.h"
#include "uikit/layout/ScrollBar.h"

#include <algorithm>
#include <unordered_map>

namespace uikit {

namespace {

// A substring test, so one attribute value can match several words, and each matching word is
// applied in turn.
bool Contains(std::wstring_view value, std::wstring_view word)
{
    return value.find(word) != std::wstring_view::npos;
}

const AttributeTable<Container>& ContainerAttributes()
{
    // A function-local static, so the table is built once, on the first call, and then shared by
    // every container.
    static const AttributeTable<Container> table = {
        {L"inset",
         [](Container& c, std::wstring_view v) {
             c.SetInset(ParseRect(v));
         }},
        {L"mousechild",
         [](Container& c, std::wstring_view v) {
             c.SetMouseChildEnabled(ParseBool(v));
         }},
        {L"vscrollbar",
         [](Container& c, std::wstring_view v) {
             // Passes the current state of the horizontal bar, so this attribute changes only the
             // vertical bar.
             c.EnableScrollBar(ParseBool(v), c.GetHorizontalScrollBar() != nullptr);
         }},
        {L"vscrollbarstyle",
         [](Container& c, std::wstring_view v) {
             // Giving a style turns the bar on first, so that there is a bar to receive the
             // attribute list.
             c.EnableScrollBar(true, c.GetHorizontalScrollBar() != nullptr);
             if (c.GetVerticalScrollBar() != nullptr)
                 c.GetVerticalScrollBar()->ApplyAttributeList(v);
         }},
        {L"hscrollbar",
         [](Container& c, std::wstring_view v) {
             c.EnableScrollBar(c.GetVerticalScrollBar() != nullptr, ParseBool(v));
         }},
        {L"hscrollbarstyle",
         [](Container& c, std::wstring_view v) {
             c.EnableScrollBar(c.GetVerticalScrollBar() != nullptr, true);
             if (c.GetHorizontalScrollBar() != nullptr)
                 c.GetHorizontalScrollBar()->ApplyAttributeList(v);
         }},
        {L"childpadding",
         [](Container& c, std::wstring_view v) {
             // Clamped, so "20000" gives 10000 and "-50000" gives -10000.
             c.SetChildPadding(std::clamp(ParseInt(v), -10000, 10000));
         }},
        {L"childalign",
         [](Container& c, std::wstring_view v) {
             // The checks run in order and each match overrides the previous one. "left center"
             // gives Center, and "right left" gives Right.
             if (Contains(v, L"left"))
                 c.SetChildAlign(ChildAlign::Left);
             if (Contains(v, L"center"))
                 c.SetChildAlign(ChildAlign::Center);
             if (Contains(v, L"right"))
                 c.SetChildAlign(ChildAlign::Right);
         }},
        {L"childvalign",
         [](Container& c, std::wstring_view v) {
             if (Contains(v, L"top"))
                 c.SetChildVAlign(ChildVAlign::Top);
             // Tests for "vcenter", so a plain "center" leaves the vertical alignment as it was.
             if (Contains(v, L"vcenter"))
                 c.SetChildVAlign(ChildVAlign::Center);
             if (Contains(v, L"bottom"))
                 c.SetChildVAlign(ChildVAlign::Bottom);
         }},
    };
    return table;
}

} // namespace

Container::Container() = default;

Container::~Container()
{
    // Children go first, while this container (their parent) is still whole.
    m_Items.clear();
    m_VerticalScrollBar.reset();
    m_HorizontalScrollBar.reset();
}

std::wstring_view Container::GetClass() const
{
    return L"Container";
}

void* Container::GetInterface(std::wstring_view name)
{
    // Both names give the same object. Other names are passed up to Control.
    if (name == L"Container" || name == L"IContainer")
        return this;
    return Control::GetInterface(name);
}

// Out-of-range indexes, negative ones included, give nullptr rather than failing.
Control* Container::GetItemAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_Items[static_cast<std::size_t>(index)].get();
}

// A linear scan by pointer. Gives -1 for nullptr or for a control that is not a direct child.
int Container::GetItemIndex(const Control* control) const
{
    for (std::size_t i = 0; i < m_Items.size(); ++i) {
        if (m_Items[i].get() == control)
            return static_cast<int>(i);
    }
    return -1;
}

// `index` is the final position and is checked against the current count. For A,B,C, moving A to 2
// erases it (B,C) and inserts it at 2, giving B,C,A.
bool Container::SetItemIndex(Control* control, int index)
{
    const int from = GetItemIndex(control);
    if (from < 0 || index < 0 || index >= GetCount())
        return false;
    auto item = std::move(m_Items[static_cast<std::size_t>(from)]);
    m_Items.erase(m_Items.begin() + from);
    m_Items.insert(m_Items.begin() + index, std::move(item));
    NeedUpdate();
    return true;
}

bool Container::Add(std::unique_ptr<Control> control)
{
    // Appending is AddAt at the current count, which is the only index past the end that AddAt
    // accepts.
    return AddAt(std::move(control), GetCount());
}

bool Container::AddAt(std::unique_ptr<Control> control, int index)
{
    // On refusal the unique_ptr parameter goes out of scope, so a refused control is destroyed
    // here.
    if (!control || index < 0 || index > GetCount())
        return false;
    Control* added = control.get();
    m_Items.insert(m_Items.begin() + index, std::move(control));
    // Without a manager the child still gets this container as its parent, so that later
    // SetManager calls reach it through the tree.
    if (m_Manager != nullptr)
        m_Manager->InitControls(added, this);
    else
        added->SetManager(nullptr, this, false);
    // A child added to a hidden container is marked internally invisible, so that it matches the
    // container.
    if (IsVisible())
        NeedUpdate();
    else
        added->SetInternVisible(false);
    NotifyAccessible(AccessibleChange::Children);
    return true;
}

// When deletion is not deferred, or there is no manager, nothing queues the control: the parameter
// is destroyed on return, deleting it at once.
void Container::DestroyChild(std::unique_ptr<Control> control)
{
    // Deferred, the control outlives the event that removed it (it may be its sender).
    if (m_DelayedDestroy && m_Manager != nullptr)
        m_Manager->QueueForDeletion(std::move(control));
}

// Hands ownership out. The manager forgets the control so that it no longer refers to it. Gives
// nullptr when the control is not a direct child.
std::unique_ptr<Control> Container::Take(Control* control)
{
    const int index = GetItemIndex(control);
    if (index < 0)
        return nullptr;
    auto taken = std::move(m_Items[static_cast<std::size_t>(index)]);
    m_Items.erase(m_Items.begin() + index);
    if (m_Manager != nullptr)
        m_Manager->ForgetControl(taken.get());
    NeedUpdate();
    NotifyAccessible(AccessibleChange::Children);
    return taken;
}

bool Container::Remove(Control* control)
{
    // Take does all the unlinking. Only the destruction differs from Take.
    auto taken = Take(control);
    if (!taken)
        return false;
    DestroyChild(std::move(taken));
    return true;
}

bool Container::RemoveAt(int index)
{
    // Going through GetItemAt makes an out-of-range index give false.
    Control* control = GetItemAt(index);
    return control != nullptr && Remove(control);
}

void Container::RemoveAll()
{
    // Removes from the back, one at a time, through the virtual Remove, so overriding classes see
    // each removal. The loop ends because each call erases a child that is present.
    while (!m_Items.empty())
        Remove(m_Items.back().get());
    // Asks for an update even when there were no children.
    NeedUpdate();
}

void Container::SetInset(const Rect& inset)
{
    m_Inset = inset;
    NeedUpdate();
}

void Container::SetChildPadding(int padding)
{
    m_ChildPadding = padding;
    NeedUpdate();
}

void Container::SetChildAlign(ChildAlign align)
{
    m_ChildAlign = align;
    NeedUpdate();
}

void Container::SetChildVAlign(ChildVAlign align)
{
    m_ChildVAlign = align;
    NeedUpdate();
}

bool Container::IsVisibleScrollBar(const ScrollBar* bar) const
{
    // A missing bar and a hidden bar both count as not visible.
    return bar != nullptr && bar->IsVisible();
}

Size Container::GetScrollPos() const
{
    // An axis whose bar is missing or hidden reports position 0.
    Size position;
    if (IsVisibleScrollBar(m_VerticalScrollBar.get()))
        position.cy = m_VerticalScrollBar->GetScrollPos();
    if (IsVisibleScrollBar(m_HorizontalScrollBar.get()))
        position.cx = m_HorizontalScrollBar->GetScrollPos();
    return position;
}

Size Container::GetScrollRange() const
{
    Size range;
    if (IsVisibleScrollBar(m_VerticalScrollBar.get()))
        range.cy = m_VerticalScrollBar->GetScrollRange();
    if (IsVisibleScrollBar(m_HorizontalScrollBar.get()))
        range.cx = m_HorizontalScrollBar->GetScrollRange();
    return range;
}

// Only visible bars take the request. Each delta is measured from the position the bar holds after
// the call, so children move by the real change, not by the request. Scrolling down 30 moves every
// visible non-floating child up 30. Floating children stay where they are.
void Container::SetScrollPos(Size position)
{
    int dx = 0;
    int dy = 0;
    if (IsVisibleScrollBar(m_VerticalScrollBar.get())) {
        const int old = m_VerticalScrollBar->GetScrollPos();
        m_VerticalScrollBar->SetScrollPos(position.cy);
        dy = m_VerticalScrollBar->GetScrollPos() - old;
    }
    if (IsVisibleScrollBar(m_HorizontalScrollBar.get())) {
        const int old = m_HorizontalScrollBar->GetScrollPos();
        m_HorizontalScrollBar->SetScrollPos(position.cx);
        dx = m_HorizontalScrollBar->GetScrollPos() - old;
    }
    // A request that changed nothing causes no repaint and no accessibility notification.
    if (dx == 0 && dy == 0)
        return;
    for (auto& item : m_Items) {
        if (!item->IsVisible() || item->IsFloat())
            continue;
        item->Move({-dx, -dy}, false);
    }
    Invalidate();
    NotifyAccessible(AccessibleChange::Children); // others may be in view now
}

namespace {

// The bar's line size wins when it is above 1. Otherwise the step is the default font height plus
// 8, for example 16 gives 24, and with no manager it is 12 + 8 = 20.
int LineStep(const PaintManager* manager, const ScrollBar* bar)
{
    if (bar != nullptr && bar->GetLineSize() > 1)
        return bar->GetLineSize();
    const int fontHeight = manager != nullptr ? manager->GetDefaultFontInfo().Metrics().height : 12;
    return fontHeight + 8;
}

} // namespace

void Container::LineUp()
{
    const Size at = GetScrollPos();
    SetScrollPos({at.cx, at.cy - LineStep(m_Manager, m_VerticalScrollBar.get())});
}

void Container::LineDown()
{
    const Size at = GetScrollPos();
    SetScrollPos({at.cx, at.cy + LineStep(m_Manager, m_VerticalScrollBar.get())});
}

void Container::PageUp()
{
    const Size at = GetScrollPos();
    // A page is the content height: with height 300, insets 10 and 10, and a visible horizontal
    // bar 17 thick, the page is 263.
    int page = m_Item.Height() - m_Inset.top - m_Inset.bottom;
    if (IsVisibleScrollBar(m_HorizontalScrollBar.get()))
        page -= m_HorizontalScrollBar->GetThickness();
    SetScrollPos({at.cx, at.cy - page});
}

void Container::PageDown()
{
    const Size at = GetScrollPos();
    int page = m_Item.Height() - m_Inset.top - m_Inset.bottom;
    if (IsVisibleScrollBar(m_HorizontalScrollBar.get()))
        page -= m_HorizontalScrollBar->GetThickness();
    SetScrollPos({at.cx, at.cy + page});
}

void Container::HomeUp()
{
    // Keeps the horizontal position and scrolls to the top.
    SetScrollPos({GetScrollPos().cx, 0});
}

void Container::EndDown()
{
    // The range is the largest position, so scrolling to it shows the end of the content.
    SetScrollPos({GetScrollPos().cx, GetScrollRange().cy});
}

void Container::LineLeft()
{
    const Size at = GetScrollPos();
    SetScrollPos({at.cx - LineStep(m_Manager, m_HorizontalScrollBar.get()), at.cy});
}

void Container::LineRight()
{
    const Size at = GetScrollPos();
    SetScrollPos({at.cx + LineStep(m_Manager, m_HorizontalScrollBar.get()), at.cy});
}

void Container::PageLeft()
{
    const Size at = GetScrollPos();
    // A page is the content width, less the vertical bar when it shows.
    int page = m_Item.Width() - m_Inset.left - m_Inset.right;
    if (IsVisibleScrollBar(m_VerticalScrollBar.get()))
        page -= m_VerticalScrollBar->GetThickness();
    SetScrollPos({at.cx - page, at.cy});
}

void Container::PageRight()
{
    const Size at = GetScrollPos();
    int page = m_Item.Width() - m_Inset.left - m_Inset.right;
    if (IsVisibleScrollBar(m_VerticalScrollBar.get()))
        page -= m_VerticalScrollBar->GetThickness();
    SetScrollPos({at.cx + page, at.cy});
}

void Container::HomeLeft()
{
    // Keeps the vertical position and scrolls to the left edge.
    SetScrollPos({0, GetScrollPos().cy});
}

void Container::EndRight()
{
    SetScrollPos({GetScrollRange().cx, GetScrollPos().cy});
}

// New bars start hidden, and ProcessScrollBar shows them when the content overflows. Turning a bar
// off destroys it, along with its position.
void Container::EnableScrollBar(bool vertical, bool horizontal)
{
    if (vertical && !m_VerticalScrollBar) {
        m_VerticalScrollBar = std::make_unique<ScrollBar>();
        m_VerticalScrollBar->SetOwner(this);
        m_VerticalScrollBar->SetManager(m_Manager, this, false);
        m_VerticalScrollBar->SetVisible(false);
    } else if (!vertical && m_VerticalScrollBar) {
        m_VerticalScrollBar.reset();
    }
    if (horizontal && !m_HorizontalScrollBar) {
        m_HorizontalScrollBar = std::make_unique<ScrollBar>();
        m_HorizontalScrollBar->SetHorizontal(true);
        m_HorizontalScrollBar->SetOwner(this);
        m_HorizontalScrollBar->SetManager(m_Manager, this, false);
        m_HorizontalScrollBar->SetVisible(false);
    } else if (!horizontal && m_HorizontalScrollBar) {
        m_HorizontalScrollBar.reset();
    }
    NeedUpdate();
}

// Placed against the whole item rather than ContentRect, so the inset is ignored. With fixed x 10,
// width 50, left and right percents 0.5, and a container 200 wide, the child spans 110 to 160 from
// the item's left and keeps its width while following the centre. Hidden children, non-floating
// children and bad indexes are ignored.
void Container::SetFloatPos(int index)
{
    Control* child = GetItemAt(index);
    if (child == nullptr || !child->IsVisible() || !child->IsFloat())
        return;
    const Point xy = child->GetFixedXY();
    const int w = child->GetFixedWidth();
    const int h = child->GetFixedHeight();
    const auto& percent = child->GetFloatPercent();
    const double width = m_Item.Width();
    const double height = m_Item.Height();
    const Rect relative{xy.x + static_cast<int>(width * percent.left),
                        xy.y + static_cast<int>(height * percent.top),
                        xy.x + w + static_cast<int>(width * percent.right),
                        xy.y + h + static_cast<int>(height * percent.bottom)};
    child->SetPos({m_Item.left + relative.left, m_Item.top + relative.top,
                   m_Item.left + relative.right, m_Item.top + relative.bottom},
                  false);
}

void Container::SetManager(PaintManager* manager, Control* parent, bool init)
{
    // The children and the bars are moved to the new manager before the container itself.
    for (auto& item : m_Items)
        item->SetManager(manager, this, init);
    if (m_VerticalScrollBar)
        m_VerticalScrollBar->SetManager(manager, this, init);
    if (m_HorizontalScrollBar)
        m_HorizontalScrollBar->SetManager(manager, this, init);
    Control::SetManager(manager, parent, init);
}

void Container::SetVisible(bool visible)
{
    // A no-op when nothing changes. Otherwise each child takes the container's resulting
    // visibility as its internal visibility.
    if (m_Visible == visible)
        return;
    Control::SetVisible(visible);
    for (auto& item : m_Items)
        item->SetInternVisible(IsVisible());
}

void Container::SetInternVisible(bool visible)
{
    // Propagates to the children, whose visibility then follows the container's own IsVisible().
    Control::SetInternVisible(visible);
    for (auto& item : m_Items)
        item->SetInternVisible(IsVisible());
}

void Container::SetEnabled(bool enabled)
{
    // Only the container's own state changes; the children's enabled states are left as they are.
    Control::SetEnabled(enabled);
}

Rect Container::ContentRect() const
{
    // For an item (0,0,200,100), an inset of 5 on every side, and a visible vertical bar 17 thick,
    // the result is (5,5,178,95).
    Rect rect{m_Item.left + m_Inset.left, m_Item.top + m_Inset.top, m_Item.right - m_Inset.right,
              m_Item.bottom - m_Inset.bottom};
    if (IsVisibleScrollBar(m_VerticalScrollBar.get()))
        rect.right -= m_VerticalScrollBar->GetThickness();
    if (IsVisibleScrollBar(m_HorizontalScrollBar.get()))
        rect.bottom -= m_HorizontalScrollBar->GetThickness();
    return rect;
}

void Container::SetPos(const Rect& rect, bool invalidate)
{
    Control::SetPos(rect, invalidate);
    // Arrange may show or hide a bar, which changes the view, so it runs again until ContentRect()
    // is stable. The limit of three passes stops a bar that keeps appearing and disappearing from
    // looping forever.
    for (int pass = 0; pass < 3; ++pass) {
        const Rect view = ContentRect();
        Arrange();
        if (ContentRect() == view)
            break;
    }
}

// The base layout: each visible non-floating child fills the content rectangle, and floating ones
// are placed by SetFloatPos. Hidden children keep their old positions.
void Container::Arrange()
{
    if (m_Items.empty())
        return;
    const Rect content = ContentRect();
    for (int i = 0; i < GetCount(); ++i) {
        Control* child = GetItemAt(i);
        if (!child->IsVisible())
            continue;
        if (child->IsFloat())
            SetFloatPos(i);
        else
            child->SetPos(content, false);
    }
}

// Visible children and bars shift along without invalidating each one; hidden ones are not moved.
void Container::Move(Size offset, bool invalidate)
{
    Control::Move(offset, invalidate);
    for (auto& item : m_Items) {
        if (item->IsVisible())
            item->Move(offset, false);
    }
    if (m_VerticalScrollBar && m_VerticalScrollBar->IsVisible())
        m_VerticalScrollBar->Move(offset, false);
    if (m_HorizontalScrollBar && m_HorizontalScrollBar->IsVisible())
        m_HorizontalScrollBar->Move(offset, false);
}

// Hit tests outside the item fail at once. A container whose mouse children are disabled answers
// for its whole subtree. The scroll bars are tried before the children. Unless kFindMeFirst is set
// without a hit test, the container itself comes last.
Control* Container::FindControl(const Visitor& visitor, const Point* hit, unsigned flags)
{
    if ((flags & kFindVisible) != 0 && !IsVisible())
        return nullptr;
    if ((flags & kFindEnabled) != 0 && !IsEnabled())
        return nullptr;
    const bool hitTest = (flags & kFindHitTest) != 0;
    if (hitTest) {
        if (hit == nullptr || !platform::Contains(m_Item, *hit))
            return nullptr;
        if (!m_MouseChildEnabled) {
            // Answers for its children.
            if (!IsMouseEnabled())
                return nullptr;
            return visitor(this);
        }
    }
    // An update search stops at a container that needs an update, because laying it out places its
    // whole subtree. Otherwise it searches the children in order.
    if ((flags & kFindUpdateTest) != 0) {
        if (m_UpdateNeeded)
            return visitor(this); // it lays out its children itself
        for (auto& item : m_Items) {
            if (Control* found = item->FindControl(visitor, hit, flags))
                return found;
        }
        return nullptr;
    }
    // kFindMeFirst visits the container before its children, except in hit tests, where the
    // deepest control under the point should win.
    if ((flags & kFindMeFirst) != 0 && !hitTest) {
        if (Control* found = visitor(this))
            return found;
    }
    for (ScrollBar* bar : {m_VerticalScrollBar.get(), m_HorizontalScrollBar.get()}) {
        if (bar != nullptr) {
            if (Control* found = bar->FindControl(visitor, hit, flags))
                return found;
        }
    }
    // A point inside the item but outside the content rectangle (on the inset or a bar) can only
    // reach floating children, and the last-added ones are tried first because they paint on top.
    if (hitTest && !platform::Contains(ContentRect(), *hit)) {
        // Only floating children reach outside the content rectangle.
        for (auto it = m_Items.rbegin(); it != m_Items.rend(); ++it) {
            if ((*it)->IsFloat()) {
                if (Control* found = (*it)->FindControl(visitor, hit, flags))
                    return found;
            }
        }
    } else if ((flags & kFindTopFirst) != 0) {
        // kFindTopFirst tries the children from the last to the first, matching the order in which
        // they paint.
        for (auto it = m_Items.rbegin(); it != m_Items.rend(); ++it) {
            if (Control* found = (*it)->FindControl(visitor, hit, flags))
                return found;
        }
    } else {
        for (std::size_t i = 0; i < m_Items.size(); ++i) {
            if (Control* found = m_Items[i]->FindControl(visitor, hit, flags))
                return found;
        }
    }
    // With kFindMeFirst the visitor has already seen this container, so it is not offered a second
    // time.
    if ((flags & kFindMeFirst) != 0 && !hitTest)
        return nullptr;
    // A mouse-disabled container lets hit tests pass through to whatever lies beneath.
    if (hitTest && !IsMouseEnabled())
        return nullptr;
    return visitor(this);
}

void Container::DoEvent(UiEvent& event)
{
    if (ForwardDisabledMouse(event))
        return;
    // The focus change is recorded and consumed, so Control::DoEvent never sees it.
    if (event.type == kEventSetFocus || event.type == kEventKillFocus) {
        m_Focused = event.type == kEventSetFocus;
        return;
    }
    // A bar drives keys and the wheel only when it is both visible and enabled. When both bars
    // qualify, keys scroll vertically.
    const bool vertical =
        m_VerticalScrollBar && m_VerticalScrollBar->IsVisible() && m_VerticalScrollBar->IsEnabled();
    const bool horizontal = m_HorizontalScrollBar && m_HorizontalScrollBar->IsVisible() &&
                            m_HorizontalScrollBar->IsEnabled();
    if (event.type == kEventKeyDown && (vertical || horizontal)) {
        switch (event.key) {
        case platform::kVkDown:
            vertical ? LineDown() : LineRight();
            return;
        case platform::kVkUp:
            vertical ? LineUp() : LineLeft();
            return;
        case platform::kVkNext:
            vertical ? PageDown() : PageRight();
            return;
        case platform::kVkPrior:
            vertical ? PageUp() : PageLeft();
            return;
        case platform::kVkHome:
            vertical ? HomeUp() : HomeLeft();
            return;
        case platform::kVkEnd:
            vertical ? EndDown() : EndRight();
            return;
        default:
            break;
        }
    }
    if (event.type == kEventScrollWheel && (vertical || horizontal)) {
        const bool overHorizontal =
            horizontal && platform::Contains(m_HorizontalScrollBar->GetPos(), event.mouse);
        // A wParam of 1 is read as scrolling down or right, and any other value as scrolling up or
        // left.
        const bool down = event.wParam == 1;
        // The wheel scrolls horizontally over the horizontal bar, or when there is no usable
        // vertical bar.
        if (overHorizontal || !vertical)
            down ? LineRight() : LineLeft();
        else
            down ? LineDown() : LineUp();
        return;
    }
    Control::DoEvent(event);
}

void Container::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    // Names in the container's table are handled here; any other name goes to Control.
    if (!SetFromTable(ContainerAttributes(), *this, name, value))
        Control::SetAttribute(name, value);
}

void Container::DoPaint(platform::DrawContext& dc, const Rect& paint)
{
    // Nothing is painted when the dirty rectangle misses the item.
    const Rect area = platform::Intersect(paint, m_Item);
    if (area.IsEmpty())
        return;
    Control::DoPaint(dc, paint);
    if (!m_Items.empty()) {
        const Rect content = platform::Intersect(ContentRect(), area);
        for (auto& item : m_Items) {
            if (!item->IsVisible())
                continue;
            // Floating children are clipped to the painted part of the item, and the others to its
            // content. Each PushClip is matched by a PopClip.
            const Rect clip = item->IsFloat() ? area : content;
            if (platform::Intersect(clip, item->GetPos()).IsEmpty())
                continue;
            dc.PushClip(clip);
            item->Paint(dc, clip);
            dc.PopClip();
        }
    }
    // The bars are painted last, over the children, against the whole area.
    for (ScrollBar* bar : {m_VerticalScrollBar.get(), m_HorizontalScrollBar.get()}) {
        if (bar != nullptr && bar->IsVisible())
            bar->Paint(dc, area);
    }
}

void Container::GetAccessibleChildren(std::vector<Control*>& children) const
{
    // As painting clips them: floating items to the container, the others to its content.
    const Rect content = ContentRect();
    for (const auto& item : m_Items) {
        const Rect& view = item->IsFloat() ? m_Item : content;
        if (item->IsVisible() && !platform::Intersect(view, item->GetPos()).IsEmpty())
            children.push_back(item.get());
    }
    for (ScrollBar* bar : {m_VerticalScrollBar.get(), m_HorizontalScrollBar.get()}) {
        if (bar != nullptr && bar->IsVisible())
            children.push_back(bar);
    }
}

// The bars sit outside `rect`: the horizontal one below its bottom and the vertical one right of
// its right edge, so `rect` is expected to be ContentRect(). Content 500 high in a view of 300
// gives a range of 200. Content that fits resets the position to 0 before its bar is hidden. Only
// a change in visibility counts as a change, not a change in range.
bool Container::ProcessScrollBar(Rect rect, int contentWidth, int contentHeight)
{
    bool changed = false;
    if (m_HorizontalScrollBar) {
        const int view = rect.Width();
        if (contentWidth > view) {
            m_HorizontalScrollBar->SetScrollRange(contentWidth - view);
            if (!m_HorizontalScrollBar->IsVisible()) {
                m_HorizontalScrollBar->SetVisible(true);
                changed = true;
            }
            const int thickness = m_HorizontalScrollBar->GetThickness();
            m_HorizontalScrollBar->SetPos(
                {rect.left, rect.bottom, rect.right, rect.bottom + thickness}, false);
        } else if (m_HorizontalScrollBar->IsVisible()) {
            m_HorizontalScrollBar->SetScrollPos(0);
            m_HorizontalScrollBar->SetVisible(false);
            changed = true;
        }
    }
    if (m_VerticalScrollBar) {
        const int view = rect.Height();
        if (contentHeight > view) {
            m_VerticalScrollBar->SetScrollRange(contentHeight - view);
            if (!m_VerticalScrollBar->IsVisible()) {
                m_VerticalScrollBar->SetVisible(true);
                changed = true;
            }
            const int thickness = m_VerticalScrollBar->GetThickness();
            m_VerticalScrollBar->SetPos({rect.right, rect.top, rect.right + thickness, rect.bottom},
                                        false);
        } else if (m_VerticalScrollBar->IsVisible()) {
            m_VerticalScrollBar->SetScrollPos(0);
            m_VerticalScrollBar->SetVisible(false);
            changed = true;
        }
    }
    return changed;
}

} // namespace uikit
