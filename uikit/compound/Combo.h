#pragma once

#include "uikit/compound/List.h"
#include "uikit/compound/PopupWnd.h"

#include <array>

namespace uikit {

class ComboWnd;

// A drop-down list: the face shows the selected item's text; a click (or Alt+Down) opens the
// items in a pop-up window of class "ComboWnd", sized by "dropboxsize" and dressed by the
// "dropbox" attribute list. Up/Down and the wheel select without opening it; Enter, Escape, a
// click on an item or anywhere outside close it. Notifications: "dropdown" when it opens,
// "itemselect" (wParam the new index, lParam the old one).
class Combo : public Container, public ListOwner {
public:
    static constexpr ElementName kElementNames[] = {{L"Combo"}, {L"ComboBox"}};
    Combo();
    ~Combo() override;
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    unsigned GetBehaviourFlags() const override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void DoEvent(UiEvent& event) override;
    Control* FindControl(const Visitor& visitor, const Point* hit, unsigned flags) override;
    void DoPaint(platform::DrawContext& dc, const Rect& paint) override;
    void PaintStateImages(platform::DrawContext& dc) override;
    void PaintText(platform::DrawContext& dc) override;
    bool Activate() override;
    // A combo box named by the text its face shows, expanded while its box is open; "press"
    // opens it (or closes it) as a click does. Its items are read in the box's own window.
    void GetAccessibleInfo(AccessibleInfo& info) const override;
    void GetAccessibleChildren(std::vector<Control*>& children) const override;
    bool DoAccessibleAction(int index) override;

    bool Add(std::unique_ptr<Control> control) override;
    bool AddAt(std::unique_ptr<Control> control, int index) override;
    bool Remove(Control* control) override;
    void RemoveAll() override;

    ListInfo* GetListInfo() override { return &m_Info; }
    int GetCurSel() const override { return m_CurSel; }
    bool SelectItem(int index, bool takeFocus = false) override;
    void DoItemEvent(UiEvent& event) override;
    PaintManager* GetOwnerManager() const override { return m_Manager; }
    Control* GetOwnerControl() override { return this; }

    // Opens the drop-down box; false when it is open already or can't be (no window, no items
    // is still a box).
    bool DropDown();
    void CloseDropDown();
    bool IsDroppedDown() const { return m_DropWindow != nullptr; }
    ComboWnd* GetDropWindow() const { return m_DropWindow; }
    const std::wstring& GetDropBoxAttributes() const { return m_DropBox; }
    Size GetDropBoxSize() const { return m_DropBoxSize; }
    // The height each item takes in the box.
    int ItemHeight(Control& item);

private:
    friend class ComboWnd;
    void Renumber(int from);
    // Where the items are now: in the box while it is open, else in the combo.
    Container& ItemHolder();
    const Container& ItemHolder() const;

    enum Image { kNormal, kHot, kPushed, kFocused, kDisabled, kImageCount };
    ListInfo m_Info;
    int m_CurSel = -1;
    std::wstring m_DropBox;
    Size m_DropBoxSize{0, 150};
    Rect m_TextPadding;
    bool m_ShowText = true;
    bool m_Hot = false;
    bool m_Focused = false;
    std::array<DrawInfo, kImageCount> m_Images;
    ComboWnd* m_DropWindow = nullptr; // frees itself when its window goes
};

// The drop-down box of a combo: a pop-up below the combo (or above it) holding the combo's items
// while it is open, in the look "dropbox" gives; a click on an item closes it, and the items go
// back to the combo.
class ComboWnd : public PopupWnd {
public:
    explicit ComboWnd(Combo& owner);
    std::wstring_view GetWindowClassName() const override { return L"ComboWnd"; }
    // Creates and shows the box; false when it could not be made (the object is then freed).
    bool Open();

protected:
    void BuildContent(VerticalLayout& root) override;
    void OnClosing() override;
    void AfterOwnMessage(std::uint32_t message, std::intptr_t lParam) override;

private:
    ~ComboWnd() override;

    Combo& m_Owner;
};

} // namespace uikit
