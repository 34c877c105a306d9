#pragma once

#include "platform/DrawContext.h"
#include "platform/Window.h"

#include <cstdint>
#include <string>

namespace uikit {

class Control;

// Event types by their numbers: controls test ranges of them (key events lie strictly between
// kEventKeyBegin and kEventKeyEnd, mouse events between kEventMouseBegin and kEventMouseEnd).
enum UiEventType : int {
    kEventKeyBegin = 2,
    kEventKeyDown = 3,
    kEventKeyUp = 4,
    kEventChar = 5,
    kEventSysKey = 6,
    kEventKeyEnd = 7,
    kEventMouseBegin = 8,
    kEventMouseMove = 9,
    kEventMouseLeave = 10,
    kEventMouseEnter = 11,
    kEventMouseHover = 12,
    kEventButtonDown = 13,
    kEventButtonUp = 14,
    kEventRButtonDown = 15,
    kEventDblClick = 16,
    kEventContextMenu = 17,
    kEventScrollWheel = 18,
    kEventMouseEnd = 19,
    kEventKillFocus = 20,
    kEventSetFocus = 21,
    kEventWindowSize = 22,
    kEventSetCursor = 23,
    kEventTimer = 24,
    // An input method's composition changed (platform::GetCompositionText has it).
    kEventImeComposition = 25,
};

inline bool IsMouseEvent(int type)
{
    return type > kEventMouseBegin && type < kEventMouseEnd;
}
inline bool IsKeyEvent(int type)
{
    return type > kEventKeyBegin && type < kEventKeyEnd;
}

// Key state bits of an event.
enum UiKeyState : std::uint16_t {
    kKeyStateLButton = 0x01,
    kKeyStateRButton = 0x02,
    kKeyStateShift = 0x04,
    kKeyStateControl = 0x08,
    kKeyStateAlt = 0x20,
};

struct UiEvent {
    int type = 0;
    Control* sender = nullptr;
    std::uint32_t timestamp = 0;
    platform::Point mouse;
    wchar_t key = 0;
    std::uint16_t keyState = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// The text a character event types: its wParam is a code point, which takes two wide characters
// (a surrogate pair) where those are 16 bits.
inline std::wstring TypedText(const UiEvent& event)
{
    const std::uintptr_t code = event.wParam;
    if constexpr (sizeof(wchar_t) == 2) {
        if (code >= 0x10000 && code <= 0x10FFFF) {
            const std::uintptr_t offset = code - 0x10000;
            return {static_cast<wchar_t>(0xD800 + (offset >> 10)),
                    static_cast<wchar_t>(0xDC00 + (offset & 0x3FF))};
        }
    }
    return std::wstring(1, static_cast<wchar_t>(code));
}

// For a mouse-enter or mouse-leave event: `hot` follows it; true when it changed (the control
// then repaints).
inline bool FollowHover(bool& hot, const UiEvent& event)
{
    const bool entered = event.type == kEventMouseEnter;
    if (hot == entered)
        return false;
    hot = entered;
    return true;
}

struct Notification {
    std::wstring type;
    std::wstring virtualWnd;
    Control* sender = nullptr;
    std::uint32_t timestamp = 0;
    platform::Point mouse;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

class NotifyListener {
public:
    virtual void Notify(Notification& notification) = 0;

protected:
    ~NotifyListener() = default;
};

// Sees a window's messages before the paint manager does; `handled` true consumes them.
class MessageFilter {
public:
    virtual std::intptr_t MessageHandler(std::uint32_t message, std::uintptr_t wParam,
                                         std::intptr_t lParam, bool& handled) = 0;

protected:
    ~MessageFilter() = default;
};

// Paints over the whole tree after it was painted (a control that wants it registers).
class OverlayPainter {
public:
    virtual void PaintOverlay(platform::DrawContext& dc, const platform::Rect& paint) = 0;

protected:
    ~OverlayPainter() = default;
};

} // namespace uikit
