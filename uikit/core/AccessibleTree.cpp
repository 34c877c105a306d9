/*
 * Gives a window's controls to the platform's screen-reader interface. One key stands for the
 * window itself (this object); every other key is a Control pointer. Describe, GetChildren and
 * GetParent turn keys back into controls with ControlOf. Actions, focus, value and selection
 * requests are handed to the matching Control methods, and the result tells the reader whether the
 * control accepted the request.
 */
#include "uikit/core/AccessibleTree.h"

#include "uikit/core/Control.h"
#include "uikit/core/PaintManager.h"

namespace uikit {

Control* AccessibleTree::ControlOf(Key key) const
{
    // Keys other than the window's are the controls themselves, as GetChildren hands them out.
    return key == this ? nullptr : static_cast<Control*>(const_cast<void*>(key));
}

void AccessibleTree::Describe(Key key, platform::AccessibleDescription& description)
{
    description = {};
    if (Control* control = ControlOf(key)) {
        control->DescribeToReaders(description);
        return;
    }
    // The window: a dialog when another window owns it, a pop-up when it also never takes the
    // focus (a drop-down list).
    const platform::WindowHandle window = m_Manager.GetPaintWindow();
    const bool owned = platform::GetOwner(window) != 0;
    const bool popup = owned && m_Manager.IsNoActivate();
    description.role = popup   ? AccessibleRole::Window
                       : owned ? AccessibleRole::Dialog
                               : AccessibleRole::Frame;
    description.name = platform::GetWindowTitle(window);
    const platform::Rect screen = platform::GetWindowRect(window);
    // The bounds take the window's size from its screen rectangle but put its origin at 0,0.
    description.bounds = {0, 0, screen.Width(), screen.Height()};
    description.states = platform::kAccFocusable;
    if (platform::IsWindowEnabled(window))
        description.states |= platform::kAccEnabled;
    if (platform::IsWindowVisible(window))
        description.states |= platform::kAccVisible | platform::kAccShowing;
    if (platform::GetFocus() == window)
        description.states |= platform::kAccActive;
    // A dialog is marked modal, but a pop-up is not.
    if (owned && !popup)
        description.states |= platform::kAccModal;
}

AccessibleTree::Key AccessibleTree::GetParent(Key key)
{
    const Control* control = ControlOf(key);
    // The window key has no parent.
    if (control == nullptr)
        return nullptr;
    Control* parent = control->GetAccessibleParent();
    // Both the root control and any control with no accessible parent hang directly under the
    // window key, so every control's parent chain ends at the window.
    if (control == m_Manager.GetRoot() || parent == nullptr)
        return this;
    return parent;
}

void AccessibleTree::GetChildren(Key key, std::vector<Key>& children)
{
    children.clear();
    if (const Control* control = ControlOf(key)) {
        std::vector<Control*> controls;
        control->GetAccessibleChildren(controls);
        children.assign(controls.begin(), controls.end());
        return;
    }
    // A hidden root leaves the window with no children.
    if (Control* root = m_Manager.GetRoot(); root != nullptr && root->IsVisible())
        children.push_back(root);
}

AccessibleTree::Key AccessibleTree::GetAt(platform::Point client)
{
    Control* root = m_Manager.GetRoot();
    // The point is in client coordinates. A point outside the root gives null, not the window key.
    if (root == nullptr || !platform::Contains(root->GetPos(), client))
        return nullptr;
    // The deepest object a reader can reach: the hit control, else the nearest container of it
    // that the reader knows (parts of compound controls are not always listed).
    Key found = root;
    for (;;) {
        std::vector<Key> children;
        GetChildren(found, children);
        Key deeper = nullptr;
        // Children are tried from last to first, so where listed children overlap, the one listed
        // last wins.
        for (auto it = children.rbegin(); it != children.rend() && deeper == nullptr; ++it) {
            // ControlOf never gives null here: the first key is the root, and a control's children
            // are always controls.
            if (platform::Contains(ControlOf(*it)->GetPos(), client))
                deeper = *it;
        }
        if (deeper == nullptr)
            return found;
        found = deeper;
    }
}

bool AccessibleTree::DoAction(Key key, int action)
{
    Control* control = ControlOf(key);
    return control != nullptr && control->DoAccessibleAction(action);
}

bool AccessibleTree::SetFocus(Key key)
{
    Control* control = ControlOf(key);
    if (control == nullptr) {
        // The window key focuses the native window and always reports success.
        platform::SetFocus(m_Manager.GetPaintWindow());
        return true;
    }
    // Only enabled, visible tab stops can be focused by a reader.
    if ((control->GetBehaviourFlags() & kFlagTabStop) == 0 || !control->IsVisible() ||
        !control->IsEnabled())
        return false;
    m_Manager.SetFocus(control);
    // Success depends on whether the manager really moved the focus to the control.
    return m_Manager.GetFocus() == control;
}

bool AccessibleTree::SetValue(Key key, double value)
{
    Control* control = ControlOf(key);
    return control != nullptr && control->SetAccessibleValue(value);
}

bool AccessibleTree::SetSelection(Key key, int start, int end)
{
    Control* control = ControlOf(key);
    return control != nullptr && control->SetAccessibleSelection(start, end);
}

} // namespace uikit
