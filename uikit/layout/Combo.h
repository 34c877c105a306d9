#pragma once

#include "uikit/core/PaintManager.h"
#include "uikit/layout/List.h"
#include "uikit/window/NativeWnd.h"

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

// The drop-down box of a combo: a pop-up window (no taskbar entry, never the focus: the keys stay
// with the combo) below the combo, or above it when there is no room below, holding the combo's
// items while it is open. It closes itself when an item is clicked, and when its owner window
// is clicked elsewhere, loses the focus, moves, or hears Enter or Escape; its items go back to
// the combo, and the object frees itself with its window.
class ComboWnd : public NativeWnd, public MessageFilter {
public:
    explicit ComboWnd(Combo& owner);
    std::wstring_view GetWindowClassName() const override { return L"ComboWnd"; }
    // Creates and shows the window; false when it could not be made (the object is then freed).
    bool Open();
    PaintManager& GetPaintManager() { return m_Manager; }
    Container* GetLayout() const { return m_Layout; }

    std::intptr_t MessageHandler(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                 bool& handled) override;

protected:
    std::intptr_t HandleMessage(std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) override;
    void OnWindowDestroyed(platform::WindowHandle window) override;

private:
    ~ComboWnd() override;
    Rect BoxRect() const;
    void GiveItemsBack();

    Combo& m_Owner;
    PaintManager* m_OwnerManager;
    PaintManager m_Manager;
    Container* m_Layout = nullptr; // the root of m_Manager
    bool m_Closing = false;
};

} // namespace uikit
