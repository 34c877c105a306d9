/*
 * Implements a drop-down list control and the pop-up box that shows its items. While the box is
 * closed the items are the combo's own children; ComboWnd::BuildContent moves them into the box's
 * layout and OnClosing moves them back, so methods that read the items go through ItemHolder to
 * find where they are now. m_DropWindow is the state both classes share: DropDown sets it before
 * the box opens, and CloseDropDown or the box's OnClosing clears it. m_CurSel is kept in step with
 * each ListItem's stored index by Renumber and the shifts in AddAt and Remove. The face paints
 * only its state image and the selected item's text.
 */
#include "uikit/compound/Combo.h"

#include "platform/Window.h"
#include "uikit/attributes/AttributeParsers.h"
#include "uikit/render/HtmlText.h"
#include "uikit/render/Renderer.h"

#include <algorithm>

namespace uikit {

Combo::Combo()
{
    // Four pixels left and right of the face text, none above or below; "textpadding" replaces it.
    m_TextPadding = {4, 0, 4, 0};
    // The look combo items leave out: one line, middle, never cut with an ellipsis.
    m_Info.textStyle = platform::kTextVCenter | platform::kTextSingleLine;
}

Combo::~Combo()
{
    // The box holds the items while open; closing it hands them back, so they belong to the combo
    // when it is destroyed.
    CloseDropDown();
}

std::wstring_view Combo::GetClass() const
{
    return L"Combo";
}

void* Combo::GetInterface(std::wstring_view name)
{
    if (name == L"Combo")
        return this;
    // Lets list items reach the combo as their owner through the same interface a list gives them.
    if (name == L"IListOwner")
        return static_cast<ListOwner*>(this);
    return Container::GetInterface(name);
}

unsigned Combo::GetBehaviourFlags() const
{
    // Tab reaches the combo only while keyboard input is enabled; the cursor flag is always set.
    return (IsKeyboardEnabled() ? unsigned{kFlagTabStop} : 0u) | kFlagSetCursor;
}

void Combo::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    // The item look of a list, but always one line in the middle.
    if (name != L"itemvalign" && name != L"itemendellipsis" && name != L"itemmultiline" &&
        m_Info.SetAttribute(name, value)) {
        Invalidate();
        return;
    }
    // Each state image attribute fills one slot of m_Images, and PaintStateImages picks among the
    // slots.
    static constexpr std::pair<const wchar_t*, Image> kImages[] = {
        {L"normalimage", kNormal},   {L"hotimage", kHot},           {L"pushedimage", kPushed},
        {L"focusedimage", kFocused}, {L"disabledimage", kDisabled},
    };
    for (const auto& [imageName, slot] : kImages) {
        if (name == imageName) {
            m_Images[slot].SetDescription(std::wstring(value));
            Invalidate();
            return;
        }
    }
    if (name == L"textpadding") {
        m_TextPadding = ParseRect(value);
        Invalidate();
    } else if (name == L"showtext") {
        m_ShowText = ParseBool(value);
        Invalidate();
    } else if (name == L"dropbox") {
        // Kept as text and applied to the box's layout only when a box is built, so a change shows
        // at the next opening.
        m_DropBox = value;
    } else if (name == L"dropboxsize") {
        // ParseRect puts the two numbers in left and top: "200,300" gives a 200 by 300 box. A
        // negative number becomes 0, which ComboWnd::Open reads as "use the default" for that
        // side.
        const Rect size = ParseRect(value); // "cx,cy"
        m_DropBoxSize = {std::max(0, size.left), std::max(0, size.top)};
    } else {
        Container::SetAttribute(name, value);
    }
}

bool Combo::Add(std::unique_ptr<Control> control)
{
    return AddAt(std::move(control), GetCount());
}

bool Combo::AddAt(std::unique_ptr<Control> control, int index)
{
    // An index equal to the count appends; a null control or an index outside 0..count is refused.
    if (!control || index < 0 || index > GetCount())
        return false;
    // A list item learns its owner and position before it is placed.
    if (ListItem* item = ListItem::Of(control.get())) {
        item->SetOwner(this);
        item->SetIndex(index);
    }
    // Items added while the box is open go into the box; they come back with the others.
    Container& holder = ItemHolder();
    const bool added = &holder == this ? Container::AddAt(std::move(control), index)
                                       : holder.AddAt(std::move(control), index);
    if (!added)
        return false;
    // The items from the insertion point on move down one place, so their stored indices are
    // rewritten.
    Renumber(index);
    // Keeps the same item selected. With A, B, C and B selected (1), inserting at 0 makes four
    // items and moves the selection to 2, still B. Appending never shifts it, because the
    // selection is then below the index.
    if (m_CurSel >= index && index + 1 < GetCount())
        ++m_CurSel;
    return true;
}

Container& Combo::ItemHolder()
{
    // Both are needed: a box without a layout holds no items.
    return m_DropWindow != nullptr && m_DropWindow->GetLayout() != nullptr
               ? *m_DropWindow->GetLayout()
               : static_cast<Container&>(*this);
}

const Container& Combo::ItemHolder() const
{
    return m_DropWindow != nullptr && m_DropWindow->GetLayout() != nullptr
               ? *m_DropWindow->GetLayout()
               : static_cast<const Container&>(*this);
}

bool Combo::Remove(Control* control)
{
    // Closing first brings the items back into the combo, where GetItemIndex and Container::Remove
    // look for them.
    CloseDropDown();
    const int index = GetItemIndex(control);
    if (index < 0 || !Container::Remove(control))
        return false;
    Renumber(index);
    // Removing the selected item drops the selection, and a selection after the removed item moves
    // up one. With C selected at 2, removing A at 0 leaves C selected at 1.
    if (m_CurSel == index)
        m_CurSel = -1;
    else if (m_CurSel > index)
        --m_CurSel;
    Invalidate();
    return true;
}

void Combo::RemoveAll()
{
    // Closed first, so the items are back in the combo and all of them are removed.
    CloseDropDown();
    m_CurSel = -1;
    Container::RemoveAll();
    Invalidate();
}

void Combo::Renumber(int from)
{
    const Container& holder = ItemHolder();
    // Sets each list item's stored index to its position in the current holder; a negative start
    // is read as 0.
    for (int i = std::max(0, from); i < holder.GetCount(); ++i)
        if (ListItem* item = ListItem::Of(holder.GetItemAt(i)))
            item->SetIndex(i);
}

bool Combo::SelectItem(int index, bool /*takeFocus*/)
{
    const Container& holder = ItemHolder();
    // -1 is allowed and clears the selection; an index at or past the item count is refused.
    if (index < -1 || index >= holder.GetCount())
        return false;
    Control* control = index >= 0 ? holder.GetItemAt(index) : nullptr;
    // A hidden or disabled item can't be selected, which is how keyboard stepping skips it.
    if (control != nullptr && (!control->IsVisible() || !control->IsEnabled()))
        return false;
    // Re-selecting the current item succeeds without a repaint or a notification.
    if (index == m_CurSel)
        return true;
    const int old = m_CurSel;
    if (Control* previous = old >= 0 ? holder.GetItemAt(old) : nullptr) {
        if (ListItem* item = ListItem::Of(previous))
            item->m_Selected = false;
        previous->Invalidate();
        previous->NotifyAccessible(AccessibleChange::States);
    }
    m_CurSel = index;
    if (ListItem* item = ListItem::Of(control)) {
        item->m_Selected = true;
        control->Invalidate();
        control->NotifyAccessible(AccessibleChange::States);
    }
    Invalidate();
    NotifyAccessible(AccessibleChange::Name);
    // wParam carries the new index and lParam the old one; either may be -1 for no selection.
    if (m_Manager != nullptr)
        m_Manager->SendNotify(this, L"itemselect", static_cast<std::uintptr_t>(index),
                              static_cast<std::intptr_t>(old));
    return true;
}

void Combo::DoItemEvent(UiEvent& event)
{
    // Events of the items are handled as the combo's own, so keys pressed on an item still step
    // the selection or close the box.
    DoEvent(event);
}

bool Combo::Activate()
{
    // The box toggles only when the base activation succeeds.
    if (!Control::Activate())
        return false;
    if (IsDroppedDown())
        CloseDropDown();
    else
        DropDown();
    return true;
}

int Combo::ItemHeight(Control& item)
{
    // An item's own fixed height wins; otherwise the list info's common item height is used.
    return item.GetFixedHeight() > 0 ? item.GetFixedHeight() : m_Info.ItemHeight(m_Manager);
}

bool Combo::DropDown()
{
    // Refused while a box is open, without a manager or paint window to anchor the pop-up, or
    // while the combo is disabled.
    if (m_DropWindow != nullptr || m_Manager == nullptr || m_Manager->GetPaintWindow() == 0 ||
        !IsEnabled())
        return false;
    auto* window = new ComboWnd(*this); // frees itself with its window
    // Set before Open, so a box that closes during its own opening still matches OnClosing's check
    // and clears the pointer.
    m_DropWindow = window;
    if (!window->Open()) {
        // The failed box is gone, so the pointer must not outlive it.
        m_DropWindow = nullptr;
        return false;
    }
    Invalidate();
    NotifyAccessible(AccessibleChange::States);
    m_Manager->SendNotify(this, L"dropdown");
    return true;
}

void Combo::CloseDropDown()
{
    if (m_DropWindow != nullptr && m_DropWindow->GetHWND() != 0)
        platform::DestroyWindow(m_DropWindow->GetHWND()); // its items come back at once
    // Cleared even when there was no window handle, so a box without a window is forgotten too.
    m_DropWindow = nullptr;
}

void Combo::DoEvent(UiEvent& event)
{
    if (ForwardDisabledMouse(event))
        return;
    const Container& holder = ItemHolder();
    // The next item that can be selected, `step` by `step` from the selection.
    auto selectNext = [this, &holder](int step) {
        for (int index = m_CurSel + step; index >= 0 && index < holder.GetCount(); index += step)
            if (SelectItem(index))
                return;
    };
    switch (event.type) {
    case kEventSetFocus:
    case kEventKillFocus:
        // Losing the focus closes the box, so the box does not outlive the combo's keyboard focus.
        m_Focused = event.type == kEventSetFocus;
        if (!m_Focused)
            CloseDropDown();
        Invalidate();
        return;
    case kEventButtonDown:
        // Only a press inside the face toggles the box. The focus is taken first so that later
        // keys reach the combo.
        if (IsEnabled() && platform::Contains(m_Item, event.mouse)) {
            SetFocus();
            Activate();
        }
        return;
    case kEventSysKey:
        // Down together with the system key opens the box; other system keys fall through to the
        // container.
        if (event.key == platform::kVkDown && IsEnabled()) {
            DropDown();
            return;
        }
        break;
    case kEventKeyDown:
        if (!IsEnabled())
            break;
        switch (event.key) {
        case platform::kVkUp:
            selectNext(-1);
            return;
        case platform::kVkDown:
            selectNext(1);
            return;
        case platform::kVkReturn:
        case platform::kVkEscape:
            CloseDropDown();
            return;
        default:
            break;
        }
        break;
    case kEventScrollWheel:
        if (IsEnabled())
            selectNext(event.wParam == 1 ? 1 : -1);
        return;
    case kEventMouseEnter:
    case kEventMouseLeave:
        // Repaints only when the hot state really changed.
        if (FollowHover(m_Hot, event))
            Invalidate();
        return;
    default:
        break;
    }
    Container::DoEvent(event);
}

Control* Combo::FindControl(const Visitor& visitor, const Point* hit, unsigned flags)
{
    // The items live in the box, not on the face: a hit on the face is the combo's.
    if ((flags & kFindHitTest) == 0)
        return Container::FindControl(visitor, hit, flags);
    // A hit test returns the combo only when it is visible and enabled as the flags ask, takes the
    // mouse, and has the point inside its rectangle; no child is tried.
    if (((flags & kFindVisible) != 0 && !IsVisible()) ||
        ((flags & kFindEnabled) != 0 && !IsEnabled()) || hit == nullptr ||
        !platform::Contains(m_Item, *hit) || !IsMouseEnabled())
        return nullptr;
    return visitor(this);
}

void Combo::GetAccessibleInfo(AccessibleInfo& info) const
{
    Container::GetAccessibleInfo(info);
    info.role = AccessibleRole::ComboBox;
    const Container& holder = ItemHolder();
    // The name uses the selected item's text only while the face shows text. That text goes
    // through the language table and, for HTML items, is reduced to plain text.
    const Control* item = m_ShowText ? holder.GetItemAt(m_CurSel) : nullptr;
    std::wstring shown = item != nullptr ? item->GetText() : std::wstring();
    if (m_Manager != nullptr)
        shown = m_Manager->LanguageText(shown);
    if (m_Info.showHtml)
        shown = ReadHtmlPlainText(shown).text;
    info.name = AccessibleNameOf(*this, shown);
    // Always expandable; expanded only while the box is open.
    info.states |= platform::kAccExpandable;
    if (IsDroppedDown())
        info.states |= platform::kAccExpanded;
    info.actions = {L"press"};
}

void Combo::GetAccessibleChildren(std::vector<Control*>& /*children*/) const {}

bool Combo::DoAccessibleAction(int index)
{
    // As a click: the focus first, so that the keys reach the open box.
    if (index != 0 || !IsVisible() || !IsEnabled())
        return false;
    SetFocus();
    return Activate();
}

void Combo::DoPaint(platform::DrawContext& dc, const Rect& paint)
{
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
    Control::DoPaint(dc, paint); // the face only: the items are drawn in the box
}

void Combo::PaintStateImages(platform::DrawContext& dc)
{
    // States rank disabled, open, hot, focused, normal; the first one that applies is wanted.
    const Image wanted = !IsEnabled()      ? kDisabled
                         : IsDroppedDown() ? kPushed
                         : m_Hot           ? kHot
                         : m_Focused       ? kFocused
                                           : kNormal;
    // The wanted image is tried first and the normal one second, so a hot combo with no hot image
    // still shows its normal image. If neither draws, no image is painted.
    for (const Image image : {wanted, kNormal}) {
        DrawInfo& info = m_Images[static_cast<std::size_t>(image)];
        if (!info.GetDescription().empty() && DrawImage(dc, info))
            return;
    }
}

void Combo::PaintText(platform::DrawContext& dc)
{
    // Nothing is drawn when there is no selection or no manager, or when "showtext" is off.
    if (!m_ShowText || m_Manager == nullptr || m_CurSel < 0)
        return;
    const Container& holder = ItemHolder();
    Control* item = holder.GetItemAt(m_CurSel);
    if (item == nullptr)
        return;
    // The face rectangle shrunk by the padding: a face of 0,0,100,24 with the default padding
    // gives 4,0,96,24.
    Rect rect = {m_Item.left + m_TextPadding.left, m_Item.top + m_TextPadding.top,
                 m_Item.right - m_TextPadding.right, m_Item.bottom - m_TextPadding.bottom};
    const std::uint32_t color = IsEnabled() ? m_Info.textColor : m_Info.disabledTextColor;
    if (m_Info.showHtml) {
        int links = 0;
        Renderer::DrawHtmlText(dc, *m_Manager, rect, item->GetText(), color, nullptr, nullptr,
                               links, m_Info.font, m_Info.textStyle);
    } else {
        Renderer::DrawText(dc, *m_Manager, rect, item->GetText(), color, m_Info.font,
                           m_Info.textStyle);
    }
}

// ---- the drop-down window ----

ComboWnd::ComboWnd(Combo& owner)
    : PopupWnd(owner)
    , m_Owner(owner)
{
}

ComboWnd::~ComboWnd() = default;

bool ComboWnd::Open()
{
    // The width is "dropboxsize"'s first number, or the combo's own width when that number is 0.
    const Size wanted = m_Owner.GetDropBoxSize();
    const int width = wanted.cx > 0 ? wanted.cx : m_Owner.GetPos().Width();
    // As tall as the items and the border, up to the size asked for.
    int items = 2;
    // Starts from 2 for the border, and each visible item adds its height; hidden items take no
    // room. Three visible items of 20 give 62.
    for (int i = 0; i < m_Owner.GetCount(); ++i) {
        Control* item = m_Owner.GetItemAt(i);
        if (item->IsVisible())
            items += m_Owner.ItemHeight(*item);
    }
    // The height is capped by the asked height when that is positive. 62 stays 62 under the
    // default 150, while ten items of 20 (202) are cut to 150 and the box scrolls.
    return PopupWnd::Open({width, std::min(items, wanted.cy > 0 ? wanted.cy : items)});
}

void ComboWnd::BuildContent(VerticalLayout& root)
{
    // Vertical scrolling only, for items that exceed the capped height.
    root.EnableScrollBar(true, false);
    // The "dropbox" attribute list dresses the layout before any item arrives.
    root.ApplyAttributeList(m_Owner.GetDropBoxAttributes());
    // The combo's items move into the box while it is open.
    while (m_Owner.GetCount() > 0) {
        std::unique_ptr<Control> item = m_Owner.Take(m_Owner.GetItemAt(0));
        // Items without their own height get the height Open measured them with, so the rows fill
        // the box as sized.
        if (item->GetFixedHeight() <= 0)
            item->SetFixedHeight(m_Owner.ItemHeight(*item));
        root.Add(std::move(item));
    }
}

void ComboWnd::OnClosing()
{
    if (m_Layout != nullptr) {
        while (m_Layout->GetCount() > 0) {
            std::unique_ptr<Control> item = m_Layout->Take(m_Layout->GetItemAt(0));
            // Calls the container's AddAt directly, because Combo::AddAt would route items through
            // ItemHolder, which still points at the box, and would shift the selection. Appending
            // in order restores the original positions.
            m_Owner.Container::AddAt(std::move(item), m_Owner.GetCount());
        }
        m_Layout = nullptr;
    }
    // Cleared only if the combo still points at this box.
    if (m_Owner.m_DropWindow == this)
        m_Owner.m_DropWindow = nullptr;
    m_Owner.Invalidate();
    m_Owner.NotifyAccessible(AccessibleChange::States);
}

void ComboWnd::AfterOwnMessage(std::uint32_t message, std::intptr_t lParam)
{
    // A click on an item chose it: the box has done its work.
    if (message != platform::kMsgLButtonUp)
        return;
    // The control under the released button, found by the box's own manager.
    Control* under = m_Manager.FindControlAt(platform::UnpackPoint(lParam));
    // Only a release on a list item closes the box; a release on the layout itself or on any other
    // control keeps it open.
    if (under != nullptr && under != m_Layout && As<ListItem>(under) != nullptr)
        RequestClose();
}

} // namespace uikit
