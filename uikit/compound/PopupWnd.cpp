/*
 * Runs a drop-down window tied to an anchor control and to the anchor's paint manager. Open places
 * the window below or above the anchor, creates it as an owned, non-resizable native window and
 * registers the object as a pre-message filter on the owner's manager. HandleMessage builds the
 * content on the create message. MessageHandler watches the owner's keys, clicks, focus, moves and
 * sizes and calls RequestClose. Closing runs once, on destroy, to drop the filter and call
 * OnClosing, and the object deletes itself when its window is destroyed or when Open fails.
 */
#include "uikit/compound/PopupWnd.h"

#include "platform/Window.h"

namespace uikit {

PopupWnd::PopupWnd(Control& anchor)
    : m_Anchor(anchor)
    , m_OwnerManager(anchor.GetManager())
{
}

PopupWnd::~PopupWnd() = default;

// Turns the anchor's rectangle from window to screen coordinates by adding the owner window's
// origin, then puts the box under it. Example: window at (100,200), anchor (10,20,60,40) and size
// 50×80 give (110,240,160,320). If the work area ends at 300 and 220−80 is still inside its top,
// the box moves above, to (110,140,160,220). When neither side fits, it stays below.
Rect PopupWnd::PlaceBelowAnchor(Size size) const
{
    const platform::WindowHandle owner = m_OwnerManager->GetPaintWindow();
    const Rect window = platform::GetWindowRect(owner);
    const Rect& face = m_Anchor.GetPos();
    const Rect anchor = {window.left + face.left, window.top + face.top, window.left + face.right,
                         window.top + face.bottom};
    const Rect work = platform::GetWorkArea(owner);
    Rect box = {anchor.left, anchor.bottom, anchor.left + size.cx, anchor.bottom + size.cy};
    if (box.bottom > work.bottom && anchor.top - size.cy >= work.top)
        box = {anchor.left, anchor.top - size.cy, anchor.left + size.cx, anchor.top};
    return box;
}

bool PopupWnd::Open(Size size)
{
    // Every failure path deletes the object, so a caller must not touch it after false.
    if (m_OwnerManager == nullptr || m_OwnerManager->GetPaintWindow() == 0) {
        delete this;
        return false;
    }
    platform::WindowSpec spec;
    spec.title = GetWindowClassName();
    // Each side is at least one pixel.
    spec.rect = PlaceBelowAnchor({std::max(1, size.cx), std::max(1, size.cy)});
    spec.scale = platform::GetWindowScale(m_OwnerManager->GetPaintWindow());
    spec.owner = m_OwnerManager->GetPaintWindow();
    spec.kind = platform::WindowKind::Tooltip;
    spec.resizable = false;
    if (platform::CreateNativeWindow(spec, *this) == 0) {
        delete this;
        return false;
    }
    // Escape is the pop-up's while it is open, not the window's.
    m_OwnerManager->AddPreMessageFilter(this, true);
    ShowWindow(true, false);
    return true;
}

void PopupWnd::RequestClose()
{
    // Repeated requests, and requests made after destruction began, do nothing.
    if (m_Closing)
        return;
    m_Closing = true;
    Close();
}

std::intptr_t PopupWnd::HandleMessage(std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam)
{
    // The create message is answered here and not passed on, so the manager, the root layout and
    // the notifier exist before BuildContent's controls see any message.
    if (message == platform::kMsgCreate) {
        // Never activated: the owner keeps the focus (and readers take this for a pop-up).
        m_Manager.SetNoActivate(true);
        m_Manager.Init(m_hWnd);
        auto layout = std::make_unique<VerticalLayout>();
        m_Layout = layout.get();
        m_Layout->SetBkColor(0xFFFFFFFF);
        m_Layout->SetBorderSize({1, 1, 1, 1});
        m_Layout->SetBorderColor(0xFFC6C6C6);
        m_Layout->SetInset({1, 1, 1, 1});
        BuildContent(*m_Layout);
        m_Manager.AttachRoot(std::move(layout));
        m_Manager.AddNotifier(this);
        return 0;
    }
    // The filter is dropped before the manager handles the destroy message.
    if (message == platform::kMsgDestroy)
        Closing();
    std::intptr_t result = 0;
    const bool handled = m_Manager.MessageHandler(message, wParam, lParam, result);
    // Once closing has begun, subclasses no longer see the window's messages.
    if (!m_Closing)
        AfterOwnMessage(message, lParam);
    return handled ? result : NativeWnd::HandleMessage(message, wParam, lParam);
}

void PopupWnd::Closing()
{
    // Runs once, whether it is reached from the destroy message or from the window's destruction.
    if (m_Closed)
        return;
    m_Closed = true;
    m_Closing = true;
    m_OwnerManager->RemovePreMessageFilter(this);
    OnClosing();
}

void PopupWnd::OnWindowDestroyed(platform::WindowHandle /*window*/)
{
    Closing();
    delete this;
}

bool PopupWnd::OnOwnerKey(std::uintptr_t key)
{
    if (key != platform::kVkEscape && key != platform::kVkReturn)
        return false;
    RequestClose();
    return true;
}

std::intptr_t PopupWnd::MessageHandler(std::uint32_t message, std::uintptr_t wParam,
                                       std::intptr_t lParam, bool& handled)
{
    // The owner window's messages, while the pop-up is open.
    handled = false;
    // After a close request, the owner's messages pass through untouched.
    if (m_Closing)
        return 0;
    switch (message) {
    case platform::kMsgKeyDown:
        handled = OnOwnerKey(wParam);
        return 0;
    case platform::kMsgLButtonDown:
    case platform::kMsgRButtonDown:
        // A click beside the anchor closes the pop-up and goes on; one on the anchor is the
        // anchor's (it opens and closes its pop-up itself).
        if (!platform::Contains(m_Anchor.GetPos(), platform::UnpackPoint(lParam)))
            RequestClose();
        return 0;
    case platform::kMsgKillFocus:
    case platform::kMsgMove:
    case platform::kMsgSize:
        RequestClose();
        return 0;
    default:
        return 0;
    }
}

} // namespace uikit
