#pragma once

#include "uikit/core/NativeWnd.h"
#include "uikit/core/PaintManager.h"
#include "uikit/layout/StackLayout.h"

namespace uikit {

// A pop-up that drops from a control (a combo's list, a date picker's calendar): a window with
// no taskbar entry that never takes the focus, so the keys stay with the control, placed below
// the control or above it when there is no room below. It hears its owner window's messages
// before the window does while it is open, and closes when the owner is clicked beside the
// control, loses the focus, moves, or hears Escape or Enter. The object frees itself with its
// window.
class PopupWnd : public NativeWnd, public MessageFilter, public NotifyListener {
public:
    explicit PopupWnd(Control& anchor);
    // Creates and shows the window of `size` (logical pixels); false when it could not be made
    // (the object is then freed).
    bool Open(Size size);
    // Closes the window soon (after the message being handled).
    void RequestClose();
    PaintManager& GetPaintManager() { return m_Manager; }
    VerticalLayout* GetLayout() const { return m_Layout; }

    std::intptr_t MessageHandler(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                 bool& handled) override;
    void Notify(Notification& /*notification*/) override {}

protected:
    ~PopupWnd() override;
    // Fills the root layout when the window is made.
    virtual void BuildContent(VerticalLayout& root) = 0;
    // The window is going: whatever was lent to it goes back now.
    virtual void OnClosing() {}
    // A key the owner window got while the pop-up is open; true when the pop-up took it (the
    // window then never sees it). By default Escape and Enter close the pop-up.
    virtual bool OnOwnerKey(std::uintptr_t key);
    // A message of the pop-up's own window, after its controls had it.
    virtual void AfterOwnMessage(std::uint32_t /*message*/, std::intptr_t /*lParam*/) {}

    std::intptr_t HandleMessage(std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) override;
    void OnWindowDestroyed(platform::WindowHandle window) override;

    Control& m_Anchor;
    PaintManager* m_OwnerManager;
    PaintManager m_Manager;
    VerticalLayout* m_Layout = nullptr; // the root of m_Manager

private:
    Rect PlaceBelowAnchor(Size size) const;
    void Closing();

    bool m_Closing = false;
    bool m_Closed = false;
};

} // namespace uikit
