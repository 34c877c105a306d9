#pragma once

#include "platform/Window.h"

#include <cstdint>
#include <string_view>

namespace uikit {

// A thin owner of one native window: creation, message routing to HandleMessage, showing, the
// modal loop, closing and centring. The object must outlive its window; OnWindowDestroyed is
// the last call it gets for it (a window that frees itself does so there).
class NativeWnd : public platform::WindowProc {
public:
    NativeWnd() = default;
    virtual ~NativeWnd();
    NativeWnd(const NativeWnd&) = delete;
    NativeWnd& operator=(const NativeWnd&) = delete;

    virtual std::wstring_view GetWindowClassName() const = 0;

    platform::WindowHandle GetHWND() const { return m_hWnd; }
    // A hidden window, owned by `owner` (0 for none); 0 on failure.
    platform::WindowHandle Create(platform::WindowHandle owner, std::wstring_view name, int x,
                                  int y, int width, int height);
    void ShowWindow(bool show = true, bool takeFocus = true);
    // Shows the window, disables its owner and runs the messages until the window is gone;
    // returns the result its close message carried. A quit message ends the loop early and is
    // posted again for the loop outside.
    std::intptr_t ShowModal();
    // Posts a close message carrying the result.
    void Close(std::intptr_t result = 1);
    // Centres on the owner (or the work area), kept within the work area.
    void CenterWindow();
    // An image built into the executable ("ICON" resources) as the window's icon.
    void SetIcon(unsigned resourceId);
    std::intptr_t SendMessage(std::uint32_t message, std::uintptr_t wParam = 0,
                              std::intptr_t lParam = 0);
    bool PostMessage(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

protected:
    virtual std::intptr_t HandleMessage(std::uint32_t message, std::uintptr_t wParam,
                                        std::intptr_t lParam);
    virtual void OnWindowDestroyed(platform::WindowHandle /*window*/) {}

    platform::WindowHandle m_hWnd = 0;

private:
    std::intptr_t WindowProcedure(std::uint32_t message, std::uintptr_t wParam,
                                  std::intptr_t lParam) final;
    void WindowDestroyed(platform::WindowHandle window) final;
};

// One message taken from the queue: offered to its window's paint manager first (Tab, shortcuts,
// the windows' own filters), dispatched unless that consumed it.
void TranslateAndDispatch(const platform::Message& message);
// Handles what is queued, paints included, until nothing is left; never waits. False when it
// met a quit, which stays posted for the loop that waits.
bool DispatchPendingMessages();

} // namespace uikit
