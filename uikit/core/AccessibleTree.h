#pragma once

#include "platform/Accessibility.h"

#include <vector>

namespace uikit {

class Control;
class PaintManager;

// A window's controls as screen readers see them: the window itself (a frame, or a dialog when
// it has an owner) holding the root control, and below it what each control lists in
// GetAccessibleChildren. Keys are the controls themselves and, for the window, this object;
// the manager reports each control that goes (ForgetControl), so no key outlives its control.
// UI thread only.
class AccessibleTree final : public platform::AccessibleProvider {
public:
    explicit AccessibleTree(PaintManager& manager)
        : m_Manager(manager)
    {
    }

    Key GetRootKey() override { return this; }
    void Describe(Key key, platform::AccessibleDescription& description) override;
    Key GetParent(Key key) override;
    void GetChildren(Key key, std::vector<Key>& children) override;
    Key GetAt(platform::Point client) override;
    bool DoAction(Key key, int action) override;
    bool SetFocus(Key key) override;
    bool SetValue(Key key, double value) override;
    bool SetSelection(Key key, int start, int end) override;

private:
    // The control of a key; null for the window's own.
    Control* ControlOf(Key key) const;

    PaintManager& m_Manager;
};

} // namespace uikit
