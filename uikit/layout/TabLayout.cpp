/*
 * Keeps one child page, the selection, visible and laid out in the content rectangle, with every
 * other page hidden. AddAt, Remove and RemoveAll keep m_CurSel on the same page as the children
 * shift. SelectItem switches pages, resets scrolling, moves focus and sends "tabselect". Arrange
 * places only the selected page and the floating children, then sizes the scroll bars from that
 * page. The accessibility methods expose only the shown page.
 */
#include "uikit/layout/TabLayout.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/PaintManager.h"
#include "uikit/layout/ScrollBar.h"

#include <algorithm>

namespace uikit {

std::wstring_view TabLayout::GetClass() const
{
    return L"TabLayout";
}

void* TabLayout::GetInterface(std::wstring_view name)
{
    return name == L"TabLayout" ? this : Container::GetInterface(name);
}

bool TabLayout::AddAt(std::unique_ptr<Control> control, int index)
{
    // The pointer is taken first because `control` is empty once it has been moved into the
    // Container.
    Control* added = control.get();
    if (!Container::AddAt(std::move(control), index))
        return false;
    // With no selection, the first visible page added becomes the selection. Otherwise an insert
    // at or before the selection pushes it one place later: with selection 2, an insert at 1 makes
    // it 3.
    if (m_CurSel == -1 && added->IsVisible())
        m_CurSel = GetItemIndex(added);
    else if (m_CurSel != -1 && index <= m_CurSel)
        ++m_CurSel; // the selection moved along; the new page is hidden like any other
    if (GetItemIndex(added) != m_CurSel)
        added->SetVisible(false);
    return true;
}

bool TabLayout::Remove(Control* control)
{
    const int index = GetItemIndex(control);
    // The index is taken before removal because the comparisons below need the removed page's old
    // position.
    if (index < 0 || !Container::Remove(control))
        return false;
    // Removing the shown page falls back to page 0, which is made visible because it was hidden.
    // Removing an earlier page shifts the selection down one.
    if (m_CurSel == index) {
        if (GetCount() > 0) {
            m_CurSel = 0;
            GetItemAt(0)->SetVisible(true);
        } else {
            m_CurSel = -1;
        }
        NeedParentUpdate();
    } else if (m_CurSel > index) {
        --m_CurSel;
    }
    return true;
}

void TabLayout::RemoveAll()
{
    m_CurSel = -1;
    Container::RemoveAll();
    NeedParentUpdate();
}

bool TabLayout::SelectItem(int index, bool notify)
{
    if (index < 0 || index >= GetCount())
        return false;
    if (index == m_CurSel)
        return true;
    // `old` is -1 when nothing was selected, and it is passed on as the notification's second
    // value.
    const int old = m_CurSel;
    m_CurSel = index;
    // Each page is shown from its top-left corner; the next layout sizes the bars for it.
    for (ScrollBar* bar : {m_VerticalScrollBar.get(), m_HorizontalScrollBar.get()}) {
        if (bar != nullptr)
            bar->SetScrollPos(0);
    }
    for (int i = 0; i < GetCount(); ++i)
        GetItemAt(i)->SetVisible(i == index);
    NeedParentUpdate();
    // Focus goes to the new page, and then the manager moves it to the next tab stop. This is
    // skipped while there is no manager or root.
    if (m_Manager != nullptr && m_Manager->GetRoot() != nullptr) {
        GetItemAt(index)->SetFocus();
        m_Manager->FocusNextTabStop(true);
    }
    NotifyAccessible(AccessibleChange::Children);
    if (notify && m_Manager != nullptr)
        m_Manager->SendNotify(this, L"tabselect", static_cast<std::uintptr_t>(index),
                              static_cast<std::intptr_t>(old));
    return true;
}

bool TabLayout::SelectItem(Control* control, bool notify)
{
    const int index = GetItemIndex(control);
    return index >= 0 && SelectItem(index, notify);
}

void TabLayout::GetAccessibleInfo(AccessibleInfo& info) const
{
    Container::GetAccessibleInfo(info);
    info.role = AccessibleRole::PageTabList;
}

void TabLayout::GetAccessibleChildren(std::vector<Control*>& children) const
{
    Control* page = GetItemAt(m_CurSel);
    if (page != nullptr && page->IsVisible())
        children.push_back(page);
}

void TabLayout::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    if (name == L"selectedid") {
        // This goes through SelectItem with notification on, so an index out of range is ignored.
        SelectItem(ParseInt(value));
        return;
    }
    Container::SetAttribute(name, value);
}

void TabLayout::Arrange()
{
    const Rect content = ContentRect();
    // A page larger than the view (its minimum size, say) is scrolled by the bars, when the
    // layout has them; without them it is cut at the content rectangle.
    Size pageSize;
    const Size scroll = GetScrollPos();
    for (int i = 0; i < GetCount(); ++i) {
        Control* child = GetItemAt(i);
        if (child->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        if (i != m_CurSel)
            continue;
        const Size available{content.Width(), content.Height()};
        // A zero estimate on either axis means the page fills the view. The clamp applies the
        // maximum first, so a minimum above the maximum wins. With a 300-wide view, an estimate of
        // 0 and a minimum of 400, the page is 400 wide and the horizontal bar can scroll the extra
        // 100.
        Size desired = child->EstimateSize(available);
        if (desired.cx == 0)
            desired.cx = available.cx;
        if (desired.cy == 0)
            desired.cy = available.cy;
        desired.cx = std::max(child->GetMinWidth(), std::min(desired.cx, child->GetMaxWidth()));
        desired.cy = std::max(child->GetMinHeight(), std::min(desired.cy, child->GetMaxHeight()));
        // The page is offset by the scroll position, so scrolling moves it up and left under the
        // view.
        const Point at{content.left - scroll.cx, content.top - scroll.cy};
        child->SetPos({at.x, at.y, at.x + desired.cx, at.y + desired.cy}, false);
        pageSize = desired;
    }
    // With no selected page, pageSize stays 0 by 0, so the bars see nothing to scroll.
    ProcessScrollBar(content, pageSize.cx, pageSize.cy);
}

} // namespace uikit
