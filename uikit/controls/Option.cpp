/*
 * Implements Option, a button that stays selected, and CheckBox, which behaves the same way but
 * reports another class and accessible role. Options that share a group name are registered in
 * their paint manager's group table, and selecting one walks that table to deselect the others; an
 * option without a group toggles. m_GroupOwner records which manager holds the registration, so
 * changing group, changing manager and destruction each remove the entry from the right table.
 * While selected, painting uses the selected images or colour; otherwise it falls back to the
 * button's own images.
 */
#include "uikit/controls/Option.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/PaintManager.h"
#include "uikit/render/Renderer.h"

#include <unordered_map>

namespace uikit {

namespace {

const AttributeTable<Option>& OptionAttributes()
{
    static const AttributeTable<Option> table = {
        {L"group",
         [](Option& o, std::wstring_view v) {
             o.SetGroup(v);
         }},
        {L"selected",
         [](Option& o, std::wstring_view v) {
             o.Selected(ParseBool(v), true);
         }},
        {L"selectedimage",
         [](Option& o, std::wstring_view v) {
             o.SetSelectedImage(Option::kSelected, v);
         }},
        {L"selectedhotimage",
         [](Option& o, std::wstring_view v) {
             o.SetSelectedImage(Option::kSelectedHot, v);
         }},
        {L"foreimage",
         [](Option& o, std::wstring_view v) {
             o.SetSelectedImage(Option::kSelectedFore, v);
         }},
        {L"selectedbkcolor",
         [](Option& o, std::wstring_view v) {
             o.SetSelectedBkColor(ParseColorValue(v));
         }},
        {L"selectedtextcolor",
         [](Option& o, std::wstring_view v) {
             o.SetSelectedTextColor(ParseColorValue(v));
         }},
    };
    return table;
}

} // namespace

// Unregisters so the manager's group table is left without a pointer to a destroyed option.
Option::~Option()
{
    LeaveGroup();
}

void Option::JoinGroup(PaintManager* manager)
{
    // Nothing to do without a manager or a group name, or when this manager already lists the
    // option.
    if (manager == nullptr || m_Group.empty() || manager == m_GroupOwner)
        return;
    // Any registration with another manager is dropped before adding this one, so the option is
    // listed in at most one table.
    LeaveGroup();
    manager->AddOptionGroup(m_Group, this);
    m_GroupOwner = manager;
}

void Option::LeaveGroup()
{
    // Removal goes by m_Group, so the option must leave before its group name changes, as SetGroup
    // does.
    if (m_GroupOwner != nullptr)
        m_GroupOwner->RemoveOptionGroup(m_Group, this);
    m_GroupOwner = nullptr;
}

std::wstring_view Option::GetClass() const
{
    return L"Option";
}

void* Option::GetInterface(std::wstring_view name)
{
    return name == L"Option" ? this : Button::GetInterface(name);
}

void Option::SetManager(PaintManager* manager, Control* parent, bool init)
{
    Button::SetManager(manager, parent, init);
    if (manager != nullptr)
        JoinGroup(manager);
}

void Option::SetGroup(std::wstring_view group)
{
    if (group == m_Group)
        return;
    LeaveGroup();
    m_Group = group;
    JoinGroup(m_Manager);
    Selected(m_Selected, false);
}

void Option::Selected(bool selected, bool notify)
{
    // Repeated selection is a no-op, with no repaint and no notification.
    if (m_Selected == selected)
        return;
    m_Selected = selected;
    if (m_Selected)
        m_ButtonState |= kStateSelected;
    else
        m_ButtonState &= ~kStateSelected;
    if (m_Manager != nullptr) {
        if (!m_Group.empty()) {
            if (m_Selected) {
                if (const auto* members = m_Manager->GetOptionGroup(m_Group)) {
                    // Loops over a copy, so the loop doesn't depend on the group table staying
                    // unchanged during the nested Selected calls.
                    for (Control* member : std::vector<Control*>(*members)) {
                        auto* other = As<Option>(member);
                        if (other != nullptr && other != this)
                            other->Selected(false, notify);
                    }
                }
                if (notify)
                    m_Manager->SendNotify(this, L"selectchanged");
            }
        } else if (notify) {
            m_Manager->SendNotify(this, L"selectchanged");
        }
    }
    Invalidate();
    NotifyAccessible(AccessibleChange::States);
}

void Option::GetAccessibleInfo(AccessibleInfo& info) const
{
    Button::GetAccessibleInfo(info);
    info.role = AccessibleRole::RadioButton;
    info.states |= platform::kAccCheckable;
    if (m_Selected)
        info.states |= platform::kAccChecked;
}

bool Option::Activate()
{
    // If the button refuses activation, the selection stays as it is.
    if (!Button::Activate())
        return false;
    // A grouped option only selects on activation, so clicking the selected radio keeps it
    // selected; an ungrouped one toggles.
    if (!m_Group.empty())
        Selected(true);
    else
        Selected(!m_Selected);
    return true;
}

void Option::SetEnabled(bool enabled)
{
    Button::SetEnabled(enabled);
    // A disabled option keeps only the selected bit, dropping any hot or pushed state.
    if (!IsEnabled())
        m_ButtonState = m_Selected ? unsigned{kStateSelected} : 0u;
}

void Option::SetSelectedImage(SelectedSlot slot, std::wstring_view description)
{
    m_SelectedImages[slot].SetDescription(std::wstring(description));
    Invalidate();
}

void Option::SetSelectedBkColor(std::uint32_t color)
{
    m_SelectedBkColor = color;
    Invalidate();
}

void Option::SetSelectedTextColor(std::uint32_t color)
{
    m_SelectedTextColor = color;
    Invalidate();
}

void Option::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    if (!SetFromTable(OptionAttributes(), *this, name, value))
        Button::SetAttribute(name, value);
}

void Option::PaintStateImages(platform::DrawContext& dc)
{
    if (m_Manager == nullptr)
        return;
    // True only when a description is set and the renderer reports that it drew the image.
    auto draw = [&](SelectedSlot slot) {
        DrawInfo& image = m_SelectedImages[slot];
        return !image.GetDescription().empty() &&
               Renderer::DrawImageString(dc, *m_Manager, m_Item, m_Paint, image);
    };
    if (m_Selected) {
        bool drew = false;
        // The selected look, in order of preference: the hot image while hot, then the selected
        // image, then a fill in the selected background colour. The fore image goes on top of
        // whichever was drawn.
        if ((m_ButtonState & kStateHot) != 0)
            drew = draw(kSelectedHot);
        if (!drew)
            drew = draw(kSelected);
        if (!drew && m_SelectedBkColor != 0) {
            Renderer::DrawColor(dc, m_Paint, ApplyHslAdjustment(m_SelectedBkColor));
            drew = true;
        }
        if (drew) {
            draw(kSelectedFore);
            return;
        }
    }
    // Otherwise the button's images are painted as if not pushed. The pushed bit is then put back
    // as it was, and any other bit the base changed is kept.
    const unsigned state = m_ButtonState;
    m_ButtonState &= ~kStatePushed;
    Button::PaintStateImages(dc);
    m_ButtonState = (m_ButtonState & ~kStatePushed) | (state & kStatePushed);
    draw(kSelectedFore);
}

void Option::PaintText(platform::DrawContext& dc)
{
    // The selected text colour applies only when it is set (non-zero); otherwise Button chooses
    // the colour.
    if (m_Selected && m_SelectedTextColor != 0 && m_Manager != nullptr) {
        DrawLabelText(dc, m_SelectedTextColor);
        return;
    }
    Button::PaintText(dc);
}

std::wstring_view CheckBox::GetClass() const
{
    return L"CheckBox";
}

void* CheckBox::GetInterface(std::wstring_view name)
{
    return name == L"CheckBox" ? this : Option::GetInterface(name);
}

void CheckBox::GetAccessibleInfo(AccessibleInfo& info) const
{
    Option::GetAccessibleInfo(info);
    info.role = AccessibleRole::CheckBox;
}

} // namespace uikit
