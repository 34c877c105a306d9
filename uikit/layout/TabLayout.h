#pragma once

#include "uikit/layout/Container.h"

namespace uikit {

// Pages of which one, the selection, is shown and fills the inset rectangle. A page added while
// nothing is selected becomes the selection; any other is hidden. A page larger than the view
// (by its minimum or fixed size) shows the layout's scroll bars, when it has them.
class TabLayout : public Container {
public:
    static constexpr ElementName kElementNames[] = {{L"TabLayout"}};
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    bool AddAt(std::unique_ptr<Control> control, int index) override;
    bool Remove(Control* control) override;
    void RemoveAll() override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    // A page tab list that holds only the page it shows.
    void GetAccessibleInfo(AccessibleInfo& info) const override;
    void GetAccessibleChildren(std::vector<Control*>& children) const override;

    int GetCurSel() const { return m_CurSel; }
    // False for an index out of range; selecting the current page succeeds and does nothing.
    bool SelectItem(int index, bool notify = true);
    bool SelectItem(Control* control, bool notify = true);

protected:
    void Arrange() override;

private:
    int m_CurSel = -1;
};

} // namespace uikit
