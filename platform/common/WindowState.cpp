/*
 * Default and shared window behaviour for both backends, kept in each window's WindowState as
 * found by FindWindowState. Every query falls back to a neutral answer when a handle is unknown or
 * being destroyed: 0, an empty rect, {-1, -1}, an empty string or the desktop's scale.
 */
#include "platform/common/WindowState.h"

namespace platform {

namespace common {

bool IsInput(std::uint32_t message)
{
    // These are ranges of message numbers, so the order of the kMsg constants matters: a key or
    // mouse message defined outside kMsgKeyDown..kMsgSysChar or kMsgMouseMove..kMsgMouseLeave is
    // not treated as input.
    return (message >= kMsgKeyDown && message <= kMsgSysChar) ||
           (message >= kMsgMouseMove && message <= kMsgMouseLeave) || message == kMsgContextMenu;
}

} // namespace common

using common::FindWindowState;
using common::WindowState;

std::intptr_t SendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam)
{
    WindowState* state = FindWindowState(window);
    if (state == nullptr)
        return 0;
    // The procedure runs before SendMessage returns, and its result is handed back as is.
    return state->proc->WindowProcedure(message, wParam, lParam);
}

std::intptr_t DefWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t /*lParam*/)
{
    switch (message) {
    case kMsgClose:
        DestroyWindow(window);
        return 0;
    case kMsgNcHitTest:
        return kHitClient;
    case kMsgSysKeyDown:
        // Alt+F4 asks to close, where no window manager or system took it first.
        if (wParam == kVkF4)
            PostMessage(window, kMsgSysCommand, kScClose, 0);
        return 0;
    case kMsgSysCommand:
        // The low four bits are dropped before comparing, so a command carrying them still
        // matches.
        switch (wParam & 0xFFF0) {
        case kScMinimize:
            MinimizeWindow(window);
            break;
        case kScMaximize:
            MaximizeWindow(window);
            break;
        case kScRestore:
            RestoreWindow(window);
            break;
        case kScClose:
            // Posted rather than destroyed here, so the window's own procedure sees kMsgClose
            // before the default case above destroys the window.
            PostMessage(window, kMsgClose, 0, 0);
            break;
        default:
            break;
        }
        return 0;
    default:
        return 0;
    }
}

Rect BeginPaint(WindowHandle window)
{
    WindowState* state = FindWindowState(window);
    if (state == nullptr)
        return {};
    // Reading clears the area, so a second BeginPaint without new invalidation gets an empty rect,
    // and TakePaint stops making paint messages for this window.
    const Rect area = state->invalid;
    state->invalid = {};
    return area;
}

double GetWindowScale(WindowHandle window)
{
    const WindowState* state = FindWindowState(window);
    return state == nullptr ? DesktopScale() : state->scale;
}

WindowHandle GetOwner(WindowHandle window)
{
    const WindowState* state = FindWindowState(window);
    return state == nullptr ? 0 : state->owner;
}

Point GetCursorPos(WindowHandle window)
{
    const WindowState* state = FindWindowState(window);
    return state == nullptr ? Point{-1, -1} : state->lastMouse;
}

std::wstring GetCompositionText(WindowHandle window, std::size_t* cursor)
{
    const WindowState* state = FindWindowState(window);
    if (cursor != nullptr)
        *cursor = state != nullptr ? state->compositionCursor : 0;
    return state != nullptr ? state->composition : std::wstring();
}

} // namespace platform
