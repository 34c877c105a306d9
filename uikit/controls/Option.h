#pragma once

#include "uikit/controls/Button.h"

namespace uikit {

// A button that stays selected. Options of one group exclude each other; an option without a
// group toggles.
class Option : public Button {
public:
    static constexpr ElementName kElementNames[] = {{L"Option"}};
    ~Option() override;
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    void SetManager(PaintManager* manager, Control* parent, bool init) override;
    bool Activate() override;
    void SetEnabled(bool enabled = true) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void PaintStateImages(platform::DrawContext& dc) override;
    void PaintText(platform::DrawContext& dc) override;
    // A radio button, checked while selected; its "click" does what a click does.
    void GetAccessibleInfo(AccessibleInfo& info) const override;

    bool IsSelected() const { return m_Selected; }
    virtual void Selected(bool selected, bool notify = true);
    const std::wstring& GetGroup() const { return m_Group; }
    void SetGroup(std::wstring_view group);

    enum SelectedSlot { kSelected, kSelectedHot, kSelectedFore, kSelectedSlotCount };
    void SetSelectedImage(SelectedSlot slot, std::wstring_view description);
    void SetSelectedBkColor(std::uint32_t color);
    void SetSelectedTextColor(std::uint32_t color);

private:
    void JoinGroup(PaintManager* manager);
    void LeaveGroup();

    bool m_Selected = false;
    std::wstring m_Group;
    PaintManager* m_GroupOwner = nullptr; // the manager whose group table lists this option
    std::array<DrawInfo, kSelectedSlotCount> m_SelectedImages;
    std::uint32_t m_SelectedBkColor = 0;
    std::uint32_t m_SelectedTextColor = 0;
};

class CheckBox : public Option {
public:
    static constexpr ElementName kElementNames[] = {{L"CheckBox"}};
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    void GetAccessibleInfo(AccessibleInfo& info) const override;
};

} // namespace uikit
