#pragma once

#include "platform/Window.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What both window backends keep of each of the toolkit's windows beside the system's window,
// and what they do with it the same way.
namespace platform::common {

struct WindowState {
    double scale = 1.0; // device pixels per logical pixel
    WindowProc* proc = nullptr;
    WindowHandle owner = 0;
    WindowKind kind = WindowKind::Normal;
    bool destroying = false;
    bool noActivate = false; // shown and clicked without taking the focus
    Rect invalid;            // empty: nothing to paint
    std::uint32_t hoverMs = 0;
    std::uint64_t hoverDue = 0; // 0: hover not tracked
    bool trackLeave = false;
    Point lastMouse{-1, -1};  // where the last mouse input put the pointer, {-1, -1} outside
    std::wstring composition; // what an input method composes here
    std::size_t compositionCursor = 0;
};

// The toolkit's windows on the UI thread by handle, each with the backend's record (a
// WindowState and what the system's window needs besides), and which of them have the focus
// and the mouse.
template <class Record>
struct WindowBook {
    std::map<WindowHandle, Record> windows;
    WindowHandle nextHandle = 1;
    WindowHandle capture = 0;
    WindowHandle focus = 0;

    // A window that is not being destroyed; null for any other handle.
    Record* Find(WindowHandle window)
    {
        const auto it = windows.find(window);
        return it == windows.end() || it->second.destroying ? nullptr : &it->second;
    }

    // The windows `window` owns, which go before it does.
    std::vector<WindowHandle> Owned(WindowHandle window) const
    {
        std::vector<WindowHandle> owned;
        for (const auto& [handle, other] : windows) {
            if (other.owner == window && !other.destroying)
                owned.push_back(handle);
        }
        return owned;
    }

    // The window that keyboard input meant for `window` goes to: a pop-up or tooltip that got
    // it (the desktop may hand it the focus) passes it on to the window with the focus.
    WindowHandle KeyboardTarget(WindowHandle window)
    {
        const Record* record = Find(window);
        return record != nullptr && record->kind != WindowKind::Normal ? focus : window;
    }

    // A disabled window with an enabled dialog of its own on screen (a modal one, most often)
    // hands activation to that dialog, as a user clicking it expects; the newest one wins.
    template <class Enabled, class Shown>
    WindowHandle ActivationTarget(WindowHandle window, Enabled enabled, Shown shown)
    {
        for (int depth = 0; depth < 16; ++depth) {
            const Record* record = Find(window);
            if (record == nullptr || enabled(*record))
                return window;
            WindowHandle dialog = 0;
            for (const auto& [handle, other] : windows) {
                if (other.owner == window && !other.destroying && enabled(other) &&
                    other.kind == WindowKind::Normal && !other.noActivate && shown(other))
                    dialog = handle;
            }
            if (dialog == 0)
                return window;
            window = dialog;
        }
        return window;
    }

    // A paint message for the first window with something to paint.
    bool TakePaint(Message& message, std::uint32_t time)
    {
        for (const auto& [handle, record] : windows) {
            if (!record.destroying && !record.invalid.IsEmpty()) {
                message = {handle, kMsgPaint, 0, 0, time};
                return true;
            }
        }
        return false;
    }
};

// The backend's record of a window that is not being destroyed; null for any other handle.
WindowState* FindWindowState(WindowHandle window);

// Keys, characters and the mouse: what a disabled window never hears of.
bool IsInput(std::uint32_t message);

} // namespace platform::common
