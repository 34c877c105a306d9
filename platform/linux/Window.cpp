/*
 * Implements the platform's window and message layer on Linux over SDL2, with direct X11 calls
 * where the x11 driver runs. All window state lives in one Desktop: records by handle, a map from
 * SDL window ids to handles, focus, capture, mouse and modifier state, and a message queue.
 * NextMessage drives the loop. It drains SDL events and translates them into Messages, then
 * returns a queued message, a paint, a due hover or timer, or a posted quit, in that order.
 * Otherwise it waits on SDL, or on a condition variable once the display is lost. Other threads
 * post only through the locked part of Desktop. Coordinates are logical above this layer and
 * device pixels in SDL, converted with each window's scale.
 */
#include "platform/Window.h"

#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/common/WindowState.h"
#include "platform/linux/MessageLoop.h"
#include "platform/Utf8.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/extensions/shape.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// Times are in Now() milliseconds. An interval of 0 is re-armed 1 millisecond later, both here in
// SetTimer and in TakeTimer.
struct Timer {
    std::uintptr_t id;
    std::uint32_t interval;
    std::uint64_t due;
};

// One per window handle. The first field is the SDL window, which DestroyWindow destroys unless
// the display is lost.
struct WindowRecord : common::WindowState {
    SDL_Window* sdl = nullptr;
    // A disabled window gets no key, character, composition, close or mouse message. TakeTimer
    // also cancels its due hover.
    bool enabled = true;
    bool mappedPast = false; // shown and hidden past the library (see Passive) from now on
    bool mapped = false;     // so shown
    std::vector<Timer> timers;
};

// The UI thread's state. Other threads touch only what lies below `lock`, under it, and read
// `wakeEvent`, which is set once before the first window exists.
struct Desktop : common::WindowBook<WindowRecord> {
    // Translates the window ids in SDL events to handles. DestroyWindow removes an entry before
    // its SDL window goes.
    std::map<Uint32, WindowHandle> bySdlId;
    // Only the left and right buttons are tracked. They are updated even when no window of ours
    // takes the click.
    Uint32 buttons = 0;      // kMk* mouse bits
    Uint16 mods = 0;         // as of the last key event translated
    // IsKeyDown reads this field, so a handler sees the modifiers of the message it handles, not
    // those of a later key already translated.
    Uint16 dispatchMods = 0; // as of the input message taken last from the queue
    // An SDL event type registered in EnsureVideo. PumpDesktopEvents swallows these events after
    // clearing wakePending.
    Uint32 wakeEvent = 0;
    // Created on first use by SetCursor and reused after that.
    std::map<Cursor, SDL_Cursor*> cursors;
    Cursor cursor = Cursor::Arrow; // asked for last

    std::mutex lock;
    // Translated input and posted messages, taken first-in first-out by TakeQueued. Enqueue,
    // PostMessage and KillTimer all change it under `lock`.
    std::deque<Message> queue;
    // Handles that PostMessage may address. A handle joins just after its record is made and
    // leaves as its window is destroyed.
    std::set<WindowHandle> live;
    bool quitPosted = false;
    // Passed as the wParam of kMsgQuit. A second quit before the first is taken replaces the code.
    int quitCode = 0;
    // A wake-up event is in the library's queue: posts meanwhile need none of their own (so a
    // busy poster can't fill that queue and push real input out of it).
    bool wakePending = false;
    // Once the display is lost the library's queue is no longer waited on: posts wake this.
    std::condition_variable posted;

    // Told once, on the UI thread, that the display is gone.
    std::function<void()> onDisplayLost;
    // Makes DisplayGone tell the owner once, even though it runs on every pass of the loop.
    bool displayLostTold = false;
};

// Set by the X library's handler when the connection to the display breaks; from then on no
// call goes to the display.
std::atomic<bool> g_DisplayLost{false};

// The X library ends the process when the connection breaks, unless this returns: then every
// later request on the connection fails at once, and the installer ends its work within its
// bounds instead of leaving a package running as an orphan.
void OnDisplayLost(Display*, void*)
{
    g_DisplayLost.store(true);
}

// The library's own handler for a broken connection ends the process before the exit handler
// above is asked; this one only notes it.
int NoteDisplayLost(Display*)
{
    g_DisplayLost.store(true);
    return 0;
}

// A function-local static, built on the first call from any of the functions here.
Desktop& TheDesktop()
{
    static Desktop desktop;
    return desktop;
}

// Prints the failed request and carries on: returning 0 lets the X library go on without ending
// the process. The buffer keeps its last byte as a terminating zero.
int NoteXError(Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text - 1);
    std::fprintf(stderr, "windows: X request %d failed: %s\n",
                 static_cast<int>(error->request_code), text);
    return 0;
}

bool EnsureVideo()
{
    // Runs once. The result is cached, so a failed start is never retried. The hints are set
    // before SDL_InitSubSystem so that the video subsystem reads them.
    static const bool ready = [] {
        // Termination signals are the installer's to handle, not the library's.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // With "0", SDL does not ask the compositor to bypass compositing for these windows.
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // A click that activates a window is also delivered to it as a button event.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // We paint in software; copying to the window needs no 3-D context (whose worker
        // threads would only add hand-offs to every copy).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // Compositions longer than a short event's 32 bytes come whole.
        SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "windows: no video: %s\n", SDL_GetError());
            return false;
        }
        // A request about a window that is already gone (a dialog closed while an event for it
        // was on its way) is no reason to end the installer, which is what the X library does
        // with it by default: it is noted and passed over. Neither is a lost connection: the
        // installer ends its work within its bounds (see OnDisplayLost).
        if (const char* driver = SDL_GetCurrentVideoDriver();
            driver != nullptr && std::string_view(driver) == "x11") {
            // Both handlers are process-wide. They are installed only for the x11 driver.
            XSetErrorHandler(&NoteXError);
            XSetIOErrorHandler(&NoteDisplayLost);
        }
        // Set here, before any window exists. Other threads only read it, as the comment on
        // Desktop requires.
        TheDesktop().wakeEvent = SDL_RegisterEvents(1);
        return true;
    }();
    return ready;
}

// Returns null for a handle without a record. Nearly every entry point below returns early on
// that.
WindowRecord* Find(WindowHandle window)
{
    return TheDesktop().Find(window);
}

std::uint64_t Now()
{
    // Milliseconds as 64 bits, the clock for timers and hovers. Messages carry TickCount()
    // instead.
    return SDL_GetTicks64();
}

// Pop-ups, tooltips, shadows and windows that must not take activation are shown on X11 past
// the library, which gives every window it shows the input focus where no window manager
// runs: a drop-down would take the focus from the window it drops from, and close at once.
bool Passive(const WindowRecord& record)
{
    // Non-Normal kinds and windows marked not to activate.
    return record.kind != WindowKind::Normal || record.noActivate;
}

WindowHandle KeyboardTarget(WindowHandle window)
{
    return TheDesktop().KeyboardTarget(window);
}

WindowHandle KeyboardTargetOf(Uint32 sdlId)
{
    // Falls back to the focused window when SDL's id is unknown, as with 0 in an injected event,
    // before the redirect through KeyboardTarget.
    Desktop& desktop = TheDesktop();
    const auto it = desktop.bySdlId.find(sdlId);
    return KeyboardTarget(it == desktop.bySdlId.end() ? desktop.focus : it->second);
}

WindowHandle ActivationTarget(WindowHandle window)
{
    // Only enabled windows, and windows that SDL reports as shown, pass the two tests given here.
    return TheDesktop().ActivationTarget(
        window, [](const WindowRecord& record) { return record.enabled; },
        [](const WindowRecord& record) {
            return (SDL_GetWindowFlags(record.sdl) & SDL_WINDOW_SHOWN) != 0;
        });
}

void Enqueue(Message message)
{
    // UI thread only. Each message carries the modifiers from the last key event, so dispatchMods
    // can follow them later. It wakes no one, because the caller is the loop itself.
    Desktop& desktop = TheDesktop();
    message.modifiers = desktop.mods;
    std::lock_guard guard(desktop.lock);
    desktop.queue.push_back(message);
}

// Call with `lock` held.
void WakeLocked(Desktop& desktop)
{
    // The condition variable always hears the post, which matters only after the display is lost.
    // At most one SDL wake event is outstanding. wakePending stays false when the push fails, so
    // the next post tries again.
    desktop.posted.notify_all();
    if (desktop.wakePending || g_DisplayLost.load())
        return;
    SDL_Event event{};
    event.type = desktop.wakeEvent;
    desktop.wakePending = SDL_PushEvent(&event) == 1;
}

// Everything above this layer counts in logical pixels; the desktop in device pixels.
int ToDevice(int value, double scale)
{
    // Rounds to the nearest pixel. At scale 1.5, logical 3 gives 4.5, which becomes 5.
    return static_cast<int>(std::lround(value * scale));
}
int ToLogical(int value, double scale)
{
    // Floors, so a conversion back never overshoots. Device 5 at 1.5 is 3.33, which gives 3, and 3
    // → 5 → 3 round-trips. A negative position goes down: -1 at 1.5 gives -1.
    return static_cast<int>(std::floor(value / scale));
}

Point ClientSize(const WindowRecord& record)
{
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(record.sdl, &width, &height);
    // The SDL window size, in logical units. Windows are borderless, so this is the whole window.
    return {ToLogical(width, record.scale), ToLogical(height, record.scale)};
}

Point ScreenOrigin(const WindowRecord& record)
{
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(record.sdl, &x, &y);
    return {ToLogical(x, record.scale), ToLogical(y, record.scale)};
}

double ScaleOf(Uint32 sdlId)
{
    Desktop& desktop = TheDesktop();
    const auto it = desktop.bySdlId.find(sdlId);
    // Ids of unknown or destroyed windows get a scale of 1.0.
    const WindowRecord* record = it == desktop.bySdlId.end() ? nullptr : Find(it->second);
    return record == nullptr ? 1.0 : record->scale;
}

struct KeyName {
    SDL_Keycode sdl;
    std::uintptr_t vk;
};
// Left and right modifiers, and the two Enter keys, fold into one virtual key. KeycodeOf maps back
// to the first listed, so kVkShift gives SDLK_LSHIFT and kVkReturn gives SDLK_RETURN.
constexpr KeyName kKeys[] = {
    {SDLK_BACKSPACE, kVkBack},  {SDLK_TAB, kVkTab},       {SDLK_RETURN, kVkReturn},
    {SDLK_KP_ENTER, kVkReturn}, {SDLK_ESCAPE, kVkEscape}, {SDLK_SPACE, kVkSpace},
    {SDLK_PAGEUP, kVkPrior},    {SDLK_PAGEDOWN, kVkNext}, {SDLK_END, kVkEnd},
    {SDLK_HOME, kVkHome},       {SDLK_LEFT, kVkLeft},     {SDLK_UP, kVkUp},
    {SDLK_RIGHT, kVkRight},     {SDLK_DOWN, kVkDown},     {SDLK_INSERT, kVkInsert},
    {SDLK_DELETE, kVkDelete},   {SDLK_LSHIFT, kVkShift},  {SDLK_RSHIFT, kVkShift},
    {SDLK_LCTRL, kVkControl},   {SDLK_RCTRL, kVkControl}, {SDLK_LALT, kVkMenu},
    {SDLK_RALT, kVkMenu},
};

std::uintptr_t VirtualKeyOf(SDL_Keycode key)
{
    // Letters map to uppercase, so SDLK_c gives 'C'. Digits and F1 to F12 map by offset. 0 means
    // no translation, and TranslateKey drops such keys.
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + static_cast<std::uintptr_t>(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + static_cast<std::uintptr_t>(key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return kVkF1 + static_cast<std::uintptr_t>(key - SDLK_F1);
    for (const KeyName& name : kKeys) {
        if (name.sdl == key)
            return name.vk;
    }
    return 0;
}

SDL_Keycode KeycodeOf(std::uintptr_t vk)
{
    // The inverse of VirtualKeyOf, used by SimulateKey. An unknown key gives SDLK_UNKNOWN.
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<SDL_Keycode>(SDLK_a + (vk - 'A'));
    if (vk >= '0' && vk <= '9')
        return static_cast<SDL_Keycode>(SDLK_0 + (vk - '0'));
    if (vk >= kVkF1 && vk < kVkF1 + 12)
        return static_cast<SDL_Keycode>(SDLK_F1 + (vk - kVkF1));
    for (const KeyName& name : kKeys) {
        if (name.vk == vk)
            return name.sdl;
    }
    return SDLK_UNKNOWN;
}

std::uintptr_t MouseKeyState()
{
    const Desktop& desktop = TheDesktop();
    // The tracked buttons, plus Shift and Ctrl from the last key event's modifiers. Alt has no bit
    // here.
    std::uintptr_t state = desktop.buttons;
    if ((desktop.mods & KMOD_SHIFT) != 0)
        state |= kMkShift;
    if ((desktop.mods & KMOD_CTRL) != 0)
        state |= kMkControl;
    return state;
}

// The window mouse input goes to, and the position in its client coordinates.
WindowHandle MouseTarget(Uint32 sdlId, int& x, int& y)
{
    // Capture wins over the window under the mouse. A point reported for another window of ours is
    // moved by the difference of their origins. For example, under at (100,100), capture at
    // (50,80) and point (10,10) give (60,30). A disabled target gives 0.
    Desktop& desktop = TheDesktop();
    const auto it = desktop.bySdlId.find(sdlId);
    const WindowHandle under = it == desktop.bySdlId.end() ? 0 : it->second;
    const WindowHandle target = desktop.capture != 0 ? desktop.capture : under;
    const WindowRecord* record = Find(target);
    if (record == nullptr)
        return 0;
    if (target != under && under != 0) {
        if (const WindowRecord* from = Find(under)) {
            const Point a = ScreenOrigin(*from);
            const Point b = ScreenOrigin(*record);
            x += a.x - b.x;
            y += a.y - b.y;
        }
    }
    return record->enabled ? target : 0;
}

void MouseMoved(WindowHandle window, int x, int y)
{
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    // While hover tracking is on, each move restarts the hover countdown.
    if (record->hoverMs != 0)
        record->hoverDue = Now() + record->hoverMs;
    record->lastMouse = {x, y};
    Enqueue({window, kMsgMouseMove, MouseKeyState(), PackPoint(x, y), TickCount()});
}

// Whether the keyboard, as the library now sees it, is still with `window` or with a pop-up
// of ours, which passes keys on: then the window did not lose the focus.
bool KeepsFocus(WindowHandle window)
{
    // SDL's keyboard focus being on a window of ours that is not Normal counts as keeping the
    // focus. No SDL focus, or a window unknown to us, counts as losing it.
    SDL_Window* keyboard = SDL_GetKeyboardFocus();
    if (keyboard == nullptr)
        return false;
    Desktop& desktop = TheDesktop();
    const auto it = desktop.bySdlId.find(SDL_GetWindowID(keyboard));
    if (it == desktop.bySdlId.end())
        return false;
    const WindowRecord* record = Find(it->second);
    return record != nullptr && (it->second == window || record->kind != WindowKind::Normal);
}

void TranslateWindowEvent(const SDL_WindowEvent& event)
{
    Desktop& desktop = TheDesktop();
    // Events for windows not in bySdlId, or already without a record, are dropped.
    const auto it = desktop.bySdlId.find(event.windowID);
    if (it == desktop.bySdlId.end())
        return;
    const WindowHandle window = it->second;
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    const std::uint32_t now = TickCount();
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        // A close on a disabled window, such as the owner of a modal dialog, is ignored.
        if (record->enabled)
            Enqueue({window, kMsgSysCommand, kScClose, 0, now});
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        const Point size = ClientSize(*record);
        // The kind comes from SDL's flags at this moment, so a resize while maximized reports
        // kSizeMaximized.
        const std::uintptr_t kind = IsMaximized(window) ? kSizeMaximized : kSizeRestored;
        Enqueue({window, kMsgSize, kind, PackPoint(size.x, size.y), now});
        InvalidateRect(window, nullptr);
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
        Enqueue({window, kMsgSize, kSizeMinimized, 0, now});
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: {
        const Point size = ClientSize(*record);
        const std::uintptr_t kind =
            event.event == SDL_WINDOWEVENT_MAXIMIZED ? kSizeMaximized : kSizeRestored;
        Enqueue({window, kMsgSize, kind, PackPoint(size.x, size.y), now});
        InvalidateRect(window, nullptr);
        break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
        // The whole client area is invalidated. The paint comes later through TakePaint.
        InvalidateRect(window, nullptr);
        break;
    case SDL_WINDOWEVENT_MOVED:
        // The event's position is in device pixels, converted with this window's scale.
        Enqueue({window, kMsgMove, 0,
                 PackPoint(ToLogical(event.data1, record->scale),
                           ToLogical(event.data2, record->scale)),
                 now});
        break;
    case SDL_WINDOWEVENT_LEAVE:
        // (-1,-1) marks the mouse as outside. A leave message goes out only after TrackMouse and
        // not while this window has the capture. Tracking ends with it, so one TrackMouse yields
        // at most one leave.
        record->lastMouse = {-1, -1};
        if (record->trackLeave && desktop.capture != window) {
            record->trackLeave = false;
            record->hoverDue = 0;
            record->hoverMs = 0;
            Enqueue({window, kMsgMouseLeave, 0, 0, now});
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (record->kind != WindowKind::Normal) {
            // The desktop handed a pop-up the focus: it goes back where it was.
            const WindowRecord* focused = Find(desktop.focus);
            if (focused != nullptr && (SDL_GetWindowFlags(focused->sdl) & SDL_WINDOW_SHOWN) != 0)
                SDL_SetWindowInputFocus(focused->sdl);
        } else if (desktop.focus != window) {
            // A Normal window activated from outside (the window manager, or a click) goes through
            // SetFocus, so the focus messages are sent.
            SetFocus(window);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // A focus loss is ignored while the keyboard is with this window or with one of our
        // pop-ups.
        if (desktop.focus == window && !KeepsFocus(window)) {
            desktop.focus = 0;
            Enqueue({window, kMsgKillFocus, 0, 0, now});
        }
        break;
    default:
        break;
    }
}

void TranslateKey(const SDL_KeyboardEvent& event)
{
    Desktop& desktop = TheDesktop();
    // Updated before the target checks, so the modifiers stay current even for keys that no window
    // takes.
    desktop.mods = event.keysym.mod;
    const WindowHandle window = KeyboardTargetOf(event.windowID);
    const WindowRecord* record = Find(window);
    if (record == nullptr || !record->enabled)
        return;
    const std::uintptr_t vk = VirtualKeyOf(event.keysym.sym);
    if (vk == 0)
        return;
    const bool alt = (event.keysym.mod & KMOD_ALT) != 0;
    const std::uint32_t now = TickCount();
    const bool down = event.type == SDL_KEYDOWN;
    std::uint32_t message = down ? kMsgKeyDown : kMsgKeyUp;
    if (alt)
        message = down ? kMsgSysKeyDown : kMsgSysKeyUp;
    // The lParam flag is set only for auto-repeated presses.
    Enqueue({window, message, vk, event.repeat != 0 ? 0x40000000 : 0, now});
    if (!down)
        return;
    // The characters that come from keys rather than from text input.
    if (alt && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) {
        const bool shift = (event.keysym.mod & KMOD_SHIFT) != 0;
        const std::uintptr_t character = vk >= 'A' && vk <= 'Z' && !shift ? vk + 32 : vk;
        Enqueue({window, kMsgSysChar, character, 0, now});
    } else if (!alt && (vk == kVkBack || vk == kVkTab || vk == kVkReturn || vk == kVkEscape)) {
        // These four keys bring no text input from SDL, so their characters are made here.
        Enqueue({window, kMsgChar, vk, 0, now});
    }
}

// An input method's composition changed in a window.
void Compose(Uint32 sdlId, const char* utf8, Sint32 cursor)
{
    const WindowHandle window = KeyboardTargetOf(sdlId);
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->enabled)
        return;
    std::wstring text = DecodeUtf8(utf8);
    // Only what could be typed is shown as composed.
    std::erase_if(text, [](wchar_t c) { return c < 0x20 || c == 0x7F; });
    if (text == record->composition)
        return;
    record->composition = std::move(text);
    // The cursor is clamped into the composition: -1 gives 0, and 10 over 3 characters gives 3.
    record->compositionCursor =
        std::min(static_cast<std::size_t>(std::max(cursor, 0)), record->composition.size());
    Enqueue({window, kMsgImeComposition, 0, 0, TickCount()});
}

void Translate(const SDL_Event& event)
{
    Desktop& desktop = TheDesktop();
    switch (event.type) {
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event.window);
        break;
    case SDL_MOUSEMOTION: {
        // SDL reports device pixels in the event's window. They become logical with that window's
        // scale before MouseTarget moves them.
        const double scale = ScaleOf(event.motion.windowID);
        int x = ToLogical(event.motion.x, scale);
        int y = ToLogical(event.motion.y, scale);
        if (const WindowHandle window = MouseTarget(event.motion.windowID, x, y))
            MouseMoved(window, x, y);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool left = event.button.button == SDL_BUTTON_LEFT;
        // Other buttons are ignored, including the middle button.
        if (!left && event.button.button != SDL_BUTTON_RIGHT)
            break;
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        const Uint32 bit = left ? kMkLButton : kMkRButton;
        desktop.buttons = down ? (desktop.buttons | bit) : (desktop.buttons & ~bit);
        const double scale = ScaleOf(event.button.windowID);
        int x = ToLogical(event.button.x, scale);
        int y = ToLogical(event.button.y, scale);
        const WindowHandle window = MouseTarget(event.button.windowID, x, y);
        if (window == 0)
            break;
        const std::uint32_t now = TickCount();
        std::uint32_t message = 0;
        // A second click or more of the left button is a double click. The right button has no
        // double click.
        if (left)
            message = down ? (event.button.clicks >= 2 ? kMsgLButtonDblClk : kMsgLButtonDown)
                           : kMsgLButtonUp;
        else
            message = down ? kMsgRButtonDown : kMsgRButtonUp;
        Enqueue({window, message, MouseKeyState(), PackPoint(x, y), now});
        // Releasing the right button also asks for a context menu at the screen position: the
        // window's origin plus the client point.
        if (!left && !down) {
            const Point origin = ScreenOrigin(*Find(window));
            Enqueue({window, kMsgContextMenu, window, PackPoint(origin.x + x, origin.y + y), now});
        }
        break;
    }
    case SDL_MOUSEWHEEL: {
        int x = 0;
        int y = 0;
        // The wheel event carries no position, so the mouse's current position is used, relative
        // to the window that SDL says has the mouse focus.
        SDL_GetMouseState(&x, &y);
        const double scale = ScaleOf(event.wheel.windowID);
        int localX = ToLogical(x, scale);
        int localY = ToLogical(y, scale);
        const WindowHandle window = MouseTarget(event.wheel.windowID, localX, localY);
        if (window == 0 || event.wheel.y == 0)
            break;
        const Point origin = ScreenOrigin(*Find(window));
        // One notch is 120. The delta sits in the high 16 bits above the key state: -2 notches is
        // -240, which is 0xFF10 in that word. lParam is in screen coordinates.
        const auto delta = static_cast<std::int16_t>(event.wheel.y * 120);
        const std::uintptr_t wParam =
            (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta)) << 16) |
            MouseKeyState();
        Enqueue({window, kMsgMouseWheel, wParam, PackPoint(origin.x + localX, origin.y + localY),
                 TickCount()});
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(event.key);
        break;
    case SDL_TEXTEDITING:
        Compose(event.edit.windowID, event.edit.text, event.edit.start);
        break;
    case SDL_TEXTEDITING_EXT:
        Compose(event.editExt.windowID, event.editExt.text != nullptr ? event.editExt.text : "",
                event.editExt.start);
        // The extended text belongs to the event, and it is freed here after Compose has copied
        // it.
        SDL_free(event.editExt.text);
        break;
    case SDL_TEXTINPUT: {
        if ((desktop.mods & (KMOD_ALT | KMOD_CTRL)) != 0)
            break; // those keys come as system keys and shortcuts
        const WindowHandle window = KeyboardTargetOf(event.text.windowID);
        WindowRecord* record = Find(window);
        if (record == nullptr || !record->enabled)
            break;
        // On commit, the composition is first cleared with its own message. The committed text
        // then arrives as characters.
        if (!record->composition.empty()) {
            // Committed: what was being composed is gone, the text arrives as characters.
            record->composition.clear();
            record->compositionCursor = 0;
            Enqueue({window, kMsgImeComposition, 0, 0, TickCount()});
        }
        for (const wchar_t character : DecodeUtf8(event.text.text))
            Enqueue({window, kMsgChar, static_cast<std::uintptr_t>(character), 0, TickCount()});
        break;
    }
    default:
        break;
    }
}

void PumpDesktopEvents()
{
    Desktop& desktop = TheDesktop();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == desktop.wakeEvent) {
            std::lock_guard guard(desktop.lock);
            desktop.wakePending = false; // what was posted is in the queue, taken next
            continue;
        }
        Translate(event);
    }
}

bool TakeQueued(Message& message)
{
    Desktop& desktop = TheDesktop();
    std::lock_guard guard(desktop.lock);
    if (desktop.queue.empty())
        return false;
    message = desktop.queue.front();
    desktop.queue.pop_front();
    // From here on the keyboard is as it was for this input, through pre-translation and
    // dispatch alike.
    if (common::IsInput(message.message))
        desktop.dispatchMods = message.modifiers;
    return true;
}

bool TakePaint(Message& message)
{
    // Stamps the paint with TickCount(). Paint selection is shared code.
    return TheDesktop().TakePaint(message, TickCount());
}

// The first due timer in order of due time, re-armed; hovers that are due become messages.
bool TakeTimer(Message& message, std::uint64_t now)
{
    // A due hover returns at once, on the first window found. Otherwise the earliest due timer of
    // all windows wins, and the first one found wins a tie. Re-arming from `now`, not from `due`,
    // turns a late loop into one tick instead of a burst. With interval 100, due 1000 and now
    // 1250, the next due is 1350.
    WindowHandle dueWindow = 0;
    Timer* due = nullptr;
    for (auto& [handle, record] : TheDesktop().windows) {
        if (record.destroying)
            continue;
        // A disabled window's due hover is cancelled here. Its countdown is dropped, but hover
        // tracking stays set.
        if (record.hoverDue != 0 && record.hoverDue <= now && !record.enabled)
            record.hoverDue = 0; // a disabled window hears nothing of the mouse
        if (record.hoverDue != 0 && record.hoverDue <= now) {
            record.hoverDue = 0;
            record.hoverMs = 0;
            message = {handle, kMsgMouseHover, MouseKeyState(), 0, TickCount()};
            const Point at = GetCursorPos(handle);
            message.lParam = PackPoint(at.x, at.y);
            return true;
        }
        for (Timer& timer : record.timers) {
            if (timer.due <= now && (due == nullptr || timer.due < due->due)) {
                due = &timer;
                dueWindow = handle;
            }
        }
    }
    if (due == nullptr)
        return false;
    due->due = now + std::max<std::uint32_t>(due->interval, 1);
    message = {dueWindow, kMsgTimer, due->id, 0, TickCount()};
    return true;
}

// Milliseconds until the next timer or hover, or -1 for none.
int NextDeadline(std::uint64_t now)
{
    // Windows being destroyed don't count. The result is capped at 2^30 so it fits in an int.
    // Anything already due gives 0, which means no wait.
    std::uint64_t next = UINT64_MAX;
    for (const auto& [handle, record] : TheDesktop().windows) {
        if (record.destroying)
            continue;
        if (record.hoverDue != 0)
            next = std::min(next, record.hoverDue);
        for (const Timer& timer : record.timers)
            next = std::min(next, timer.due);
    }
    if (next == UINT64_MAX)
        return -1;
    return next <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(next - now, 1u << 30));
}

// Once the display is gone: its owner is told, once, and the library's queue is left alone.
// True when the display is gone.
bool DisplayGone(Desktop& desktop)
{
    // Reads the flag set by the X library's handlers. The owner is told on the UI thread, inside
    // the loop.
    if (!g_DisplayLost.load())
        return false;
    if (!desktop.displayLostTold) {
        desktop.displayLostTold = true;
        std::fputs("windows: the connection to the display is lost\n", stderr);
        if (desktop.onDisplayLost)
            desktop.onDisplayLost();
    }
    return true;
}

bool NextMessage(Message& message, bool wait)
{
    Desktop& desktop = TheDesktop();
    for (;;) {
        const bool displayGone = DisplayGone(desktop);
        if (!displayGone)
            PumpDesktopEvents();
        linux_backend::ServeAccessibility();
        if (TakeQueued(message) || TakePaint(message) || TakeTimer(message, Now()))
            break;
        {
            std::lock_guard guard(desktop.lock);
            if (desktop.quitPosted) {
                desktop.quitPosted = false;
                message = {0, kMsgQuit, static_cast<std::uintptr_t>(desktop.quitCode), 0,
                           TickCount()};
                break;
            }
        }
        if (!wait)
            return false;
        // A result of -1 waits with no limit, 0 loops again at once, and anything above waits that
        // many milliseconds at most.
        const int timeout = linux_backend::PrepareAccessibilityWait(NextDeadline(Now()));
        if (displayGone) {
            // Once the display is lost, only posts and quits wake the loop, through the condition
            // variable that WakeLocked notifies.
            std::unique_lock guard(desktop.lock);
            const auto ready = [&] {
                return !desktop.queue.empty() || desktop.quitPosted;
            };
            if (timeout < 0)
                desktop.posted.wait(guard, ready);
            else if (timeout > 0)
                desktop.posted.wait_for(guard, std::chrono::milliseconds(timeout), ready);
        } else if (timeout < 0) {
            // With null, SDL returns once an event is pending but leaves it in the queue. The next
            // pass pumps it.
            SDL_WaitEvent(nullptr);
        } else if (timeout > 0) {
            SDL_WaitEventTimeout(nullptr, timeout);
        }
        linux_backend::FinishAccessibilityWait();
    }
    return true;
}

// Where a compositing manager runs on X11, windows get a 32-bit visual, so that the alpha of
// their pixels shows (layered windows, shadows). Windows that paint opaque look the same
// either way; without a compositor the alpha would show as black, so there they don't.
const std::string& TransparentVisual()
{
    // Opens its own short connection. A 32-bit TrueColor visual's id is returned as decimal text,
    // but only when the compositing-manager selection for the default screen has an owner. The
    // result is cached, so a compositor started later goes unnoticed.
    static const std::string visual = [] {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver == nullptr || std::string_view(driver) != "x11")
            return std::string();
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return std::string();
        std::string id;
        const int screen = DefaultScreen(display);
        const std::string manager = "_NET_WM_CM_S" + std::to_string(screen);
        XVisualInfo info{};
        if (XGetSelectionOwner(display, XInternAtom(display, manager.c_str(), False)) != 0 &&
            XMatchVisualInfo(display, screen, 32, TrueColor, &info) != 0)
            id = std::to_string(info.visualid);
        XCloseDisplay(display);
        return id;
    }();
    return visual;
}

void ChooseTransparentVisual()
{
    // Set before each window is created, since SDL reads this hint when it creates the window.
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, TransparentVisual().c_str());
}

// The X11 side of a window, when it has one.
bool X11Handles(SDL_Window* window, Display*& display, ::Window& handle)
{
    // After the display is lost, this answers false, so no X call goes out from here.
    if (g_DisplayLost.load())
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    handle = info.info.x11.window;
    return true;
}

// Tells the window manager never to give the window the input focus: no input hint, and no
// offer to take the focus when asked.
void RefuseInputFocus(Display* display, ::Window window)
{
    // Existing hints are kept and only the input field is changed. fresh is used when the window
    // has none.
    XWMHints* hints = XGetWMHints(display, window);
    XWMHints fresh{};
    XWMHints* use = hints != nullptr ? hints : &fresh;
    use->flags |= InputHint;
    use->input = False;
    XSetWMHints(display, window, use);
    if (hints != nullptr)
        XFree(hints);
    // WM_TAKE_FOCUS is left out of the protocols, so the window manager has no way to offer the
    // focus.
    Atom protocols[] = {XInternAtom(display, "WM_DELETE_WINDOW", False),
                        XInternAtom(display, "_NET_WM_PING", False)};
    XSetWMProtocols(display, window, protocols, 2);
    XFlush(display);
}

// Raises a window's own windows on screen (its dialogs, pop-ups and tooltips, and theirs)
// above it, in the order they were made: a window raised never buries what it owns, with or
// without a window manager. Shadows keep their place below their window.
void RaiseOwned(WindowHandle window, int depth = 0)
{
    // Depth is limited to 16 levels of ownership. Windows mapped past the library count as shown
    // by their own flag, since SDL never saw them shown.
    if (depth > 16)
        return;
    std::vector<WindowHandle> owned;
    for (const auto& [handle, other] : TheDesktop().windows) {
        if (other.owner == window && !other.destroying && other.kind != WindowKind::Shadow &&
            (other.mappedPast ? other.mapped
                              : (SDL_GetWindowFlags(other.sdl) & SDL_WINDOW_SHOWN) != 0))
            owned.push_back(handle);
    }
    for (const WindowHandle handle : owned) {
        const WindowRecord* record = Find(handle);
        Display* display = nullptr;
        ::Window x11 = 0;
        if (record == nullptr)
            continue;
        // On X11 the raise goes straight to the server, which works with or without a window
        // manager. Elsewhere SDL raises the window.
        if (X11Handles(record->sdl, display, x11)) {
            XRaiseWindow(display, x11);
            XFlush(display);
        } else {
            SDL_RaiseWindow(record->sdl);
        }
        RaiseOwned(handle, depth + 1);
    }
}

int HitTestResult(std::intptr_t code)
{
    switch (code) {
    case kHitCaption:
        return SDL_HITTEST_DRAGGABLE;
    case kHitLeft:
        return SDL_HITTEST_RESIZE_LEFT;
    case kHitRight:
        return SDL_HITTEST_RESIZE_RIGHT;
    case kHitTop:
        return SDL_HITTEST_RESIZE_TOP;
    case kHitTopLeft:
        return SDL_HITTEST_RESIZE_TOPLEFT;
    case kHitTopRight:
        return SDL_HITTEST_RESIZE_TOPRIGHT;
    case kHitBottom:
        return SDL_HITTEST_RESIZE_BOTTOM;
    case kHitBottomLeft:
        return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case kHitBottomRight:
        return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    default:
        return SDL_HITTEST_NORMAL;
    }
}

SDL_HitTestResult HitTest(SDL_Window* sdl, const SDL_Point* area, void* data)
{
    // The handle comes back from the callback data. SDL's point is relative to the window in
    // device pixels, so the window's position is added and the sum scaled. At scale 2, with the
    // window at (200,100) and the point at (10,4), the result is (105,52).
    const auto window = static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(data));
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(sdl, &x, &y);
    const WindowRecord* record = Find(window);
    const double scale = record == nullptr ? 1.0 : record->scale;
    // The window's own handler decides synchronously. HitTestResult maps its answer, and unknown
    // answers count as plain client area.
    const std::intptr_t code =
        SendMessage(window, kMsgNcHitTest, 0,
                    PackPoint(ToLogical(x + area->x, scale), ToLogical(y + area->y, scale)));
    return static_cast<SDL_HitTestResult>(HitTestResult(code));
}

} // namespace

common::WindowState* common::FindWindowState(WindowHandle window)
{
    // Gives the shared code this backend's record. It is null for unknown handles.
    return Find(window);
}

WindowHandle CreateNativeWindow(const WindowSpec& spec, WindowProc& proc)
{
    if (!EnsureVideo())
        return 0;
    Desktop& desktop = TheDesktop();
    // Every window starts hidden and borderless. ShowWindow makes it visible. Pop-up kinds also
    // stay off the taskbar.
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
    if (spec.kind != WindowKind::Normal)
        flags |= SDL_WINDOW_TOOLTIP | SDL_WINDOW_SKIP_TASKBAR;
    else if (spec.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    const double scale = spec.scale > 0 ? spec.scale : DesktopScale();
    // The size is clamped to 1 through kMaxBitmapSide device pixels. 800 logical at 1.25 gives
    // 1000.
    const int width = std::clamp(ToDevice(spec.rect.Width(), scale), 1, Bitmap::kMaxBitmapSide);
    const int height = std::clamp(ToDevice(spec.rect.Height(), scale), 1, Bitmap::kMaxBitmapSide);
    ChooseTransparentVisual();
    SDL_Window* sdl =
        SDL_CreateWindow(EncodeUtf8(spec.title).c_str(), ToDevice(spec.rect.left, scale),
                         ToDevice(spec.rect.top, scale), width, height, flags);
    if (sdl == nullptr) {
        std::fprintf(stderr, "windows: cannot create a window: %s\n", SDL_GetError());
        return 0;
    }
    // Each window takes the next handle from the counter.
    const WindowHandle handle = desktop.nextHandle++;
    WindowRecord& record = desktop.windows[handle];
    record.sdl = sdl;
    record.scale = scale;
    record.proc = &proc;
    record.owner = spec.owner;
    record.kind = spec.kind;
    // The record is registered in the map and in `live` before kMsgCreate. Events, posts and
    // lookups made during creation then find the window.
    desktop.bySdlId[SDL_GetWindowID(sdl)] = handle;
    {
        std::lock_guard guard(desktop.lock);
        desktop.live.insert(handle);
    }
    Display* display = nullptr;
    ::Window x11 = 0;
    if (X11Handles(sdl, display, x11)) {
        // Set on each window's connection, so a broken connection calls OnDisplayLost instead of
        // ending the process.
        XSetIOErrorExitHandler(display, &OnDisplayLost, nullptr);
        // An owned window stays above its owner under a window manager, and goes with it.
        Display* ownerDisplay = nullptr;
        ::Window ownerX11 = 0;
        const WindowRecord* owner = Find(spec.owner);
        if (owner != nullptr && X11Handles(owner->sdl, ownerDisplay, ownerX11))
            XSetTransientForHint(display, x11, ownerX11);
        if (spec.kind != WindowKind::Normal)
            RefuseInputFocus(display, x11);
        if (spec.kind == WindowKind::Shadow) {
            // No input shape: clicks fall through to what lies below.
            XShapeCombineRectangles(display, x11, ShapeInput, 0, 0, nullptr, 0, ShapeSet, YXBanded);
            XFlush(display);
        }
    }
    // Only Normal windows route caption dragging and border resizing through kMsgNcHitTest.
    if (spec.kind == WindowKind::Normal)
        SDL_SetWindowHitTest(
            sdl, HitTest,
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle rides as the callback's data
            reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle)));
    // -1 from create destroys the window and fails. The handler may also have destroyed it itself,
    // which IsWindow catches.
    if (proc.WindowProcedure(kMsgCreate, handle, 0) == -1) {
        DestroyWindow(handle);
        return 0;
    }
    if (!IsWindow(handle))
        return 0;
    const Point size = ClientSize(record);
    // Sends the initial size to the procedure, since SDL sends no size event for a window that
    // starts hidden.
    proc.WindowProcedure(kMsgSize, kSizeRestored, PackPoint(size.x, size.y));
    return handle;
}

void DestroyWindow(WindowHandle window)
{
    Desktop& desktop = TheDesktop();
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    // Owned windows go first, as their owner's lifetime bounds theirs.
    for (const WindowHandle handle : desktop.Owned(window))
        DestroyWindow(handle);
    // Destroying the owned windows ran their handlers, which may already have destroyed this
    // window.
    record = Find(window);
    if (record == nullptr)
        return;
    record->destroying = true;
    if (desktop.capture == window)
        ReleaseCapture();
    if (desktop.focus == window)
        desktop.focus = 0;
    WindowProc* proc = record->proc;
    // Sent while the record still exists, marked as destroying, so the handler can still query the
    // window.
    proc->WindowProcedure(kMsgDestroy, 0, 0);
    SetAccessibleProvider(window, nullptr);
    {
        std::lock_guard guard(desktop.lock);
        desktop.live.erase(window);
        // Later posts to this handle fail because it leaves `live`. Messages already queued for it
        // are dropped.
        std::erase_if(desktop.queue, [window](const Message& m) { return m.window == window; });
    }
    const auto node = desktop.windows.find(window);
    desktop.bySdlId.erase(SDL_GetWindowID(node->second.sdl));
    // Without a display the library would wait for the server to confirm, forever: the window
    // is left to the end of the process.
    if (!g_DisplayLost.load())
        SDL_DestroyWindow(node->second.sdl);
    desktop.windows.erase(node);
    // Called after the record is gone, this is the last call on proc for this window.
    proc->WindowDestroyed(window);
}

bool IsWindow(WindowHandle window)
{
    return Find(window) != nullptr;
}

void ShowWindow(WindowHandle window, bool show, bool activate)
{
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    if (g_DisplayLost.load())
        return; // nothing shows any more, and the library would wait for the server
    Display* display = nullptr;
    ::Window x11 = 0;
    // Passive showing needs X11 handles. Without them, SDL shows the window like any other.
    const bool passive = Passive(*record) && X11Handles(record->sdl, display, x11);
    if (!show) {
        const bool wasShown = IsWindowVisible(window);
        // A window mapped past the library once is always shown and hidden through X from then on.
        // SDL's own flag for it is stale.
        if (record->mappedPast) {
            if (X11Handles(record->sdl, display, x11)) {
                XUnmapWindow(display, x11);
                XFlush(display);
            }
            record->mapped = false;
        } else {
            SDL_HideWindow(record->sdl);
        }
        if (wasShown)
            SendMessage(window, kMsgShowWindow, 0, 0);
        return;
    }
    const bool wasHidden = !IsWindowVisible(window);
    if (passive || record->mappedPast) {
        if (X11Handles(record->sdl, display, x11)) {
            // Maps and raises without going through SDL, so the window takes no input focus.
            XMapRaised(display, x11);
            XFlush(display);
        }
        record->mappedPast = true;
        record->mapped = true;
    } else {
        SDL_ShowWindow(record->sdl);
    }
    if (wasHidden)
        SendMessage(window, kMsgShowWindow, 1, 0);
    // The kMsgShowWindow handler may have destroyed the window.
    record = Find(window);
    if (record == nullptr)
        return;
    InvalidateRect(window, nullptr);
    // Passive windows ignore `activate`. A Normal window shown without activating still raises the
    // windows it owns.
    if (activate && !Passive(*record))
        SetFocus(window);
    else if (record->kind == WindowKind::Normal)
        RaiseOwned(window);
}

bool IsWindowVisible(WindowHandle window)
{
    const WindowRecord* record = Find(window);
    if (record == nullptr)
        return false;
    // The library learns of a window mapped past it only when the server says so.
    return record->mappedPast ? record->mapped
                              : (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_SHOWN) != 0;
}

void SetWindowTitle(WindowHandle window, std::wstring_view title)
{
    if (const WindowRecord* record = Find(window))
        SDL_SetWindowTitle(record->sdl, EncodeUtf8(title).c_str());
}

std::wstring GetWindowTitle(WindowHandle window)
{
    const WindowRecord* record = Find(window);
    return record != nullptr ? DecodeUtf8(SDL_GetWindowTitle(record->sdl)) : std::wstring();
}

void SetWindowIcon(WindowHandle window, const Bitmap& icon)
{
    const WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    // Converts the bitmap's premultiplied pixels to straight alpha. Alpha 128 with red 64 gives
    // 64×255/128, which is 127. The min keeps the value within 255. Fully transparent pixels
    // become 0.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, icon.Width(), icon.Height(), 32,
                                                          SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr)
        return;
    // The icon wants straight alpha.
    for (int y = 0; y < icon.Height(); ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                             static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = 0; x < icon.Width(); ++x) {
            const std::uint32_t pixel = icon.PixelAt(x, y);
            const std::uint32_t alpha = pixel >> 24;
            auto channel = [&](int shift) {
                const std::uint32_t value = (pixel >> shift) & 0xFF;
                return alpha == 0 ? 0u : std::min<std::uint32_t>(255, value * 255 / alpha);
            };
            row[x] = (alpha << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
        }
    }
    SDL_SetWindowIcon(record->sdl, surface);
    SDL_FreeSurface(surface);
}

// The windows are borderless, so the client area at the screen origin is the whole window, in
// logical units.
Rect GetWindowRect(WindowHandle window)
{
    const WindowRecord* record = Find(window);
    if (record == nullptr)
        return {};
    const Point origin = ScreenOrigin(*record);
    const Point size = ClientSize(*record);
    return {origin.x, origin.y, origin.x + size.x, origin.y + size.y};
}

void MoveWindow(WindowHandle window, int x, int y)
{
    if (const WindowRecord* record = Find(window))
        SDL_SetWindowPosition(record->sdl, ToDevice(x, record->scale), ToDevice(y, record->scale));
}

void ResizeWindow(WindowHandle window, int width, int height)
{
    const WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    // The same 1 to kMaxBitmapSide device-pixel bounds as at creation.
    SDL_SetWindowSize(record->sdl,
                      std::clamp(ToDevice(width, record->scale), 1, Bitmap::kMaxBitmapSide),
                      std::clamp(ToDevice(height, record->scale), 1, Bitmap::kMaxBitmapSide));
}

void SetMinimumSize(WindowHandle window, int width, int height)
{
    if (const WindowRecord* record = Find(window))
        SDL_SetWindowMinimumSize(record->sdl, std::max(ToDevice(width, record->scale), 1),
                                 std::max(ToDevice(height, record->scale), 1));
}

void SetMaximumSize(WindowHandle window, int width, int height)
{
    if (const WindowRecord* record = Find(window))
        SDL_SetWindowMaximumSize(record->sdl, std::max(ToDevice(width, record->scale), 1),
                                 std::max(ToDevice(height, record->scale), 1));
}

bool DesktopComposites()
{
    // True only when video started and a compositor was found on X11.
    return EnsureVideo() && !TransparentVisual().empty();
}

void StackBelow(WindowHandle window, WindowHandle sibling)
{
    const WindowRecord* below = Find(window);
    const WindowRecord* above = Find(sibling);
    Display* display = nullptr;
    ::Window lower = 0;
    ::Window upper = 0;
    // Both windows must have X11 handles. The same connection serves both, so the display from the
    // second lookup is used.
    if (below == nullptr || above == nullptr || !X11Handles(below->sdl, display, lower) ||
        !X11Handles(above->sdl, display, upper))
        return;
    // Siblings only: a window manager that framed the upper one decides its stacking itself.
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, upper, &root, &parent, &children, &count) == 0)
        return;
    if (children != nullptr)
        XFree(children);
    // Restacking is done only when the upper window's parent is the root, meaning no window
    // manager frame wraps it.
    if (parent != root)
        return;
    XWindowChanges changes{};
    changes.sibling = upper;
    changes.stack_mode = Below;
    XConfigureWindow(display, lower, CWSibling | CWStackMode, &changes);
    XFlush(display);
}

// Shapes the window's outline to a rounded rectangle on X11 only. The shape is in device pixels,
// from the current size, so it needs calling again after a resize.
void SetWindowRoundCorners(WindowHandle window, int ellipseWidth, int ellipseHeight)
{
    const WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(record->sdl, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return; // FIXME: shapes on other desktops than X11
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(record->sdl, &width, &height);
    std::vector<XRectangle> rows;
    if (ellipseWidth > 0 && ellipseHeight > 0) {
        // The rounded rectangle over the whole window, one band per run of rows cut alike.
        const double rx = ellipseWidth * record->scale / 2.0;
        const double ry = ellipseHeight * record->scale / 2.0;
        auto inset = [&](int y) {
            // Measures from the nearer of the top and bottom edges, at the row's centre. With an
            // ellipse of 16 at scale 1 (rx = ry = 8), row 0 has fromEdge 0.5 and an inset of 6,
            // row 7 an inset of 1, and row 8 and below none.
            const double fromEdge = std::min(y + 0.5, height - y - 0.5);
            if (fromEdge >= ry)
                return 0;
            const double dy = (ry - fromEdge) / ry;
            return static_cast<int>(std::ceil(rx - rx * std::sqrt(std::max(0.0, 1.0 - dy * dy))));
        };
        for (int y = 0; y < height; ++y) {
            const int cut = std::min(inset(y), width / 2);
            // Consecutive rows with the same inset merge into one taller rectangle. The rectangles
            // go top to bottom, one per band, as YXBanded requires.
            if (!rows.empty() && rows.back().x == cut && rows.back().y + rows.back().height == y) {
                ++rows.back().height;
                continue;
            }
            rows.push_back({static_cast<short>(cut), static_cast<short>(y),
                            static_cast<unsigned short>(std::max(width - 2 * cut, 0)), 1});
        }
    } else {
        // A size of 0 or less gives the whole rectangle, which removes any rounding set before.
        rows.push_back(
            {0, 0, static_cast<unsigned short>(width), static_cast<unsigned short>(height)});
    }
    XShapeCombineRectangles(info.info.x11.display, info.info.x11.window, ShapeBounding, 0, 0,
                            rows.data(), static_cast<int>(rows.size()), ShapeSet, YXBanded);
    XFlush(info.info.x11.display);
}

double DesktopScale()
{
    // Takes the first valid source: the first environment variable, then GDK_SCALE, then the
    // display's DPI. Values outside 0.5 to 8, and text that is not a number (strtod gives 0), are
    // skipped. The result is cached for the process.
    static const double scale = [] {
        auto valid = [](double value) {
            return value >= 0.5 && value <= 8.0;
        };
        if (const char* forced = std::getenv("TOVANEL_SCALE")) {
            const double value = std::strtod(forced, nullptr);
            if (valid(value))
                return value;
        }
        if (const char* gdk = std::getenv("GDK_SCALE")) {
            const double value = std::strtod(gdk, nullptr);
            if (valid(value))
                return value;
        }
        float dpi = 0;
        if (EnsureVideo() && SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) == 0 && dpi > 0) {
            // In steps of a quarter; what is near 96 dots per inch is 1.
            const double steps = std::round(dpi / 96.0 * 4) / 4;
            return std::clamp(steps, 1.0, 4.0);
        }
        return 1.0;
    }();
    return scale;
}

void MinimizeWindow(WindowHandle window)
{
    if (const WindowRecord* record = Find(window))
        SDL_MinimizeWindow(record->sdl);
}

void MaximizeWindow(WindowHandle window)
{
    if (const WindowRecord* record = Find(window))
        SDL_MaximizeWindow(record->sdl);
}

void RestoreWindow(WindowHandle window)
{
    if (const WindowRecord* record = Find(window))
        SDL_RestoreWindow(record->sdl);
}

bool IsMinimized(WindowHandle window)
{
    const WindowRecord* record = Find(window);
    return record != nullptr && (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

bool IsMaximized(WindowHandle window)
{
    const WindowRecord* record = Find(window);
    return record != nullptr && (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_MAXIMIZED) != 0;
}

Rect GetWorkArea(WindowHandle window)
{
    if (!EnsureVideo())
        return {};
    int display = 0;
    if (const WindowRecord* record = Find(window))
        display = std::max(SDL_GetWindowDisplayIndex(record->sdl), 0);
    SDL_Rect area{};
    // Tries the usable bounds first, then the whole display. If both fail, it returns a fixed
    // 1024×768 without scaling. Otherwise the area is converted with the window's scale.
    if (SDL_GetDisplayUsableBounds(display, &area) != 0 &&
        SDL_GetDisplayBounds(display, &area) != 0)
        return {0, 0, 1024, 768};
    const double scale = GetWindowScale(window);
    return {ToLogical(area.x, scale), ToLogical(area.y, scale), ToLogical(area.x + area.w, scale),
            ToLogical(area.y + area.h, scale)};
}

void EnableWindow(WindowHandle window, bool enable)
{
    WindowRecord* record = Find(window);
    // Unchanged state sends nothing. Disabling also releases a capture that this window holds.
    if (record == nullptr || record->enabled == enable)
        return;
    record->enabled = enable;
    if (!enable && TheDesktop().capture == window)
        ReleaseCapture();
    SendMessage(window, kMsgEnable, enable ? 1 : 0, 0);
}

bool IsWindowEnabled(WindowHandle window)
{
    const WindowRecord* record = Find(window);
    return record != nullptr && record->enabled;
}

void SetFocus(WindowHandle window)
{
    Desktop& desktop = TheDesktop();
    const WindowHandle asked = window;
    // The request is redirected through ActivationTarget. Only a Normal window ends up with the
    // focus.
    window = ActivationTarget(window);
    WindowRecord* record = Find(window);
    if (record == nullptr || record->kind != WindowKind::Normal)
        return;
    // Asking for a disabled owner whose dialog already has the focus brings that dialog and its
    // owned windows to the top again.
    if (desktop.focus == window) {
        // Asked for its disabled owner: the dialog that has the focus comes to the top again.
        if (asked != window && !g_DisplayLost.load() && IsWindowVisible(window)) {
            SDL_RaiseWindow(record->sdl);
            SDL_SetWindowInputFocus(record->sdl);
            RaiseOwned(window);
        }
        return;
    }
    const WindowHandle previous = desktop.focus;
    desktop.focus = window;
    // Kill-focus goes to the old window before set-focus goes to the new one. Both are sent
    // synchronously, and either handler may destroy the window, hence the later lookup.
    if (IsWindow(previous))
        SendMessage(previous, kMsgKillFocus, window, 0);
    SendMessage(window, kMsgSetFocus, previous, 0);
    record = Find(window);
    if (record != nullptr && !g_DisplayLost.load() && IsWindowVisible(window)) {
        SDL_RaiseWindow(record->sdl);
        SDL_SetWindowInputFocus(record->sdl);
        RaiseOwned(window);
    }
}

void SetWindowModal(WindowHandle window)
{
    const WindowRecord* record = Find(window);
    Display* display = nullptr;
    ::Window x11 = 0;
    if (record == nullptr || !X11Handles(record->sdl, display, x11))
        return;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom modal = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
    // Unmapped windows get the state appended to their property. Mapped windows need a request
    // through the root window instead.
    if (!IsWindowVisible(window)) {
        // Read by the window manager when the window is mapped.
        XChangeProperty(display, x11, state, XA_ATOM, 32, PropModeAppend,
                        reinterpret_cast<const unsigned char*>(&modal), 1);
    } else {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = x11;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1; // add
        event.xclient.data.l[1] = static_cast<long>(modal);
        event.xclient.data.l[3] = 1; // from an application
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    XFlush(display);
}

void SetWindowNoActivate(WindowHandle window, bool noActivate)
{
    WindowRecord* record = Find(window);
    if (record == nullptr || record->noActivate == noActivate)
        return;
    record->noActivate = noActivate;
    Display* display = nullptr;
    ::Window x11 = 0;
    // Turning the flag off changes no hint. Turning it on refuses focus at once.
    if (noActivate && X11Handles(record->sdl, display, x11))
        RefuseInputFocus(display, x11);
}

WindowHandle GetFocus()
{
    return TheDesktop().focus;
}

void SetWindowOpacity(WindowHandle window, std::uint8_t opacity)
{
    if (const WindowRecord* record = Find(window))
        SDL_SetWindowOpacity(record->sdl, static_cast<float>(opacity) / 255.0f);
}

void SetCapture(WindowHandle window)
{
    if (Find(window) == nullptr)
        return;
    TheDesktop().capture = window;
    // SDL keeps mouse events coming while the pointer is outside the window, until ReleaseCapture.
    SDL_CaptureMouse(SDL_TRUE);
}

void ReleaseCapture()
{
    Desktop& desktop = TheDesktop();
    if (desktop.capture == 0)
        return;
    desktop.capture = 0;
    SDL_CaptureMouse(SDL_FALSE);
}

WindowHandle GetCapture()
{
    return TheDesktop().capture;
}

void SetCursor(Cursor cursor)
{
    if (!EnsureVideo())
        return;
    // The requested cursor is recorded even if SDL cannot make the shape.
    TheDesktop().cursor = cursor;
    auto& cursors = TheDesktop().cursors;
    SDL_Cursor*& shape = cursors[cursor];
    if (shape == nullptr) {
        SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
        switch (cursor) {
        case Cursor::Arrow:
            id = SDL_SYSTEM_CURSOR_ARROW;
            break;
        case Cursor::Hand:
            id = SDL_SYSTEM_CURSOR_HAND;
            break;
        case Cursor::IBeam:
            id = SDL_SYSTEM_CURSOR_IBEAM;
            break;
        case Cursor::Wait:
            id = SDL_SYSTEM_CURSOR_WAIT;
            break;
        case Cursor::SizeWE:
            id = SDL_SYSTEM_CURSOR_SIZEWE;
            break;
        case Cursor::SizeNS:
            id = SDL_SYSTEM_CURSOR_SIZENS;
            break;
        case Cursor::SizeAll:
            id = SDL_SYSTEM_CURSOR_SIZEALL;
            break;
        }
        shape = SDL_CreateSystemCursor(id);
    }
    if (shape != nullptr && SDL_GetCursor() != shape)
        SDL_SetCursor(shape);
}

Cursor GetCursor()
{
    return TheDesktop().cursor;
}

bool IsKeyDown(std::uintptr_t virtualKey)
{
    // Answers only for Shift, Control and Alt (kVkMenu), as of the input message taken last. Other
    // keys always read as up.
    const Uint16 mods = TheDesktop().dispatchMods;
    switch (virtualKey) {
    case kVkShift:
        return (mods & KMOD_SHIFT) != 0;
    case kVkControl:
        return (mods & KMOD_CTRL) != 0;
    case kVkMenu:
        return (mods & KMOD_ALT) != 0;
    default:
        return false;
    }
}

void TrackMouse(WindowHandle window, std::uint32_t hoverMs)
{
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    record->trackLeave = true;
    // A hover time of 0 becomes 1 millisecond. Tracking also turns on the leave message.
    record->hoverMs = std::max<std::uint32_t>(hoverMs, 1);
    record->hoverDue = Now() + record->hoverMs;
}

void InvalidateRect(WindowHandle window, const Rect* rect)
{
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    const Point size = ClientSize(*record);
    const Rect whole{0, 0, size.x, size.y};
    // The area is clipped to the client area and added to what is already invalid. A dispatched
    // paint clears it.
    const Rect area = rect == nullptr ? whole : Intersect(*rect, whole);
    record->invalid = Union(record->invalid, area);
}

void Present(WindowHandle window, const Bitmap& image, const Rect& area)
{
    const WindowRecord* record = Find(window);
    if (record == nullptr || g_DisplayLost.load())
        return;
    SDL_Surface* surface = SDL_GetWindowSurface(record->sdl);
    if (surface == nullptr)
        return;
    // The device pixels the logical area covers.
    const double scale = record->scale;
    // The rectangle is floored outward, so partly covered pixels count. At scale 1.5, the area
    // (1,1,3,3) becomes (1,1,5,5).
    const Rect device{static_cast<int>(std::floor(area.left * scale)),
                      static_cast<int>(std::floor(area.top * scale)),
                      static_cast<int>(std::ceil(area.right * scale)),
                      static_cast<int>(std::ceil(area.bottom * scale))};
    // The bitmap is taken as device pixels. Only what lies in both the bitmap and the window
    // surface is copied.
    const Rect target = Intersect(Intersect(device, {0, 0, image.Width(), image.Height()}),
                                  {0, 0, surface->w, surface->h});
    if (target.IsEmpty())
        return;
    // The bitmap's bytes are B, G, R, A: ARGB8888 in the library's words.
    const int pitch = image.Width() * 4;
    const std::uint8_t* from = image.Pixels() + static_cast<std::ptrdiff_t>(target.top) * pitch +
                               static_cast<std::ptrdiff_t>(target.left) * 4;
    auto* to = static_cast<std::uint8_t*>(surface->pixels) +
               static_cast<std::ptrdiff_t>(target.top) * surface->pitch +
               static_cast<std::ptrdiff_t>(target.left) * surface->format->BytesPerPixel;
    SDL_ConvertPixels(target.Width(), target.Height(), SDL_PIXELFORMAT_ARGB8888, from, pitch,
                      surface->format->format, to, surface->pitch);
    const SDL_Rect rect{target.left, target.top, target.Width(), target.Height()};
    SDL_UpdateWindowSurfaceRects(record->sdl, &rect, 1);
}

bool SetTimer(WindowHandle window, std::uintptr_t id, std::uint32_t intervalMs)
{
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return false;
    // Setting an existing id again re-arms it. The stored interval may be 0, while the due time
    // uses at least 1.
    const std::uint64_t due = Now() + std::max<std::uint32_t>(intervalMs, 1);
    for (Timer& timer : record->timers) {
        if (timer.id == id) {
            timer.interval = intervalMs;
            timer.due = due;
            return true;
        }
    }
    record->timers.push_back({id, intervalMs, due});
    return true;
}

bool KillTimer(WindowHandle window, std::uintptr_t id)
{
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return false;
    // Returns whether a timer was removed. Queued ticks are purged even when none was.
    const auto erased = std::erase_if(record->timers, [id](const Timer& t) { return t.id == id; });
    // A tick already queued for it must not arrive after it was killed.
    Desktop& desktop = TheDesktop();
    std::lock_guard guard(desktop.lock);
    std::erase_if(desktop.queue, [&](const Message& m) {
        return m.window == window && m.message == kMsgTimer && m.wParam == id;
    });
    return erased != 0;
}

bool PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                 std::intptr_t lParam)
{
    // Callable from any thread. Window 0 is always accepted. Handles not in `live` are refused, so
    // nothing is queued for a window already destroyed.
    Desktop& desktop = TheDesktop();
    {
        std::lock_guard guard(desktop.lock);
        if (window != 0 && desktop.live.count(window) == 0)
            return false;
        desktop.queue.push_back({window, message, wParam, lParam, TickCount()});
        WakeLocked(desktop);
    }
    return true;
}

void PostQuitMessage(int exitCode)
{
    Desktop& desktop = TheDesktop();
    {
        std::lock_guard guard(desktop.lock);
        // Only one quit is pending at a time. It comes out after everything else that is ready.
        desktop.quitPosted = true;
        desktop.quitCode = exitCode;
        WakeLocked(desktop);
    }
}

void SetDisplayLostHandler(std::function<void()> handler)
{
    // The handler is called on the UI thread, from DisplayGone.
    TheDesktop().onDisplayLost = std::move(handler);
}

bool IsDisplayLost()
{
    return g_DisplayLost.load();
}

bool GetMessage(Message& message)
{
    // Without video, the caller gets a quit at once.
    if (!EnsureVideo()) {
        message = {0, kMsgQuit, 0, 0, TickCount()};
        return false;
    }
    // Returns false only for the quit message.
    NextMessage(message, true);
    return message.message != kMsgQuit;
}

bool PeekMessage(Message& message)
{
    // Never waits, but it still pumps SDL and may translate input.
    return EnsureVideo() && NextMessage(message, false);
}

std::intptr_t DispatchMessage(const Message& message)
{
    WindowRecord* record = Find(message.window);
    if (record == nullptr)
        return 0;
    // A tick for a timer killed since it was queued is dropped.
    if (message.message == kMsgTimer) {
        const bool live = std::any_of(record->timers.begin(), record->timers.end(),
                                      [&](const Timer& t) { return t.id == message.wParam; });
        if (!live)
            return 0;
    }
    WindowProc* proc = record->proc;
    const std::intptr_t result =
        proc->WindowProcedure(message.message, message.wParam, message.lParam);
    // A window that ignores a paint must not be asked again and again.
    if (message.message == kMsgPaint) {
        // The paint clears the invalid area even when the handler drew nothing. The window may be
        // gone by then.
        if (WindowRecord* still = Find(message.window))
            still->invalid = {};
    }
    return result;
}

void SetClipboardText(std::wstring_view text)
{
    if (EnsureVideo())
        SDL_SetClipboardText(EncodeUtf8(text).c_str());
}

void SetTextInputRect(WindowHandle window, const Rect& caret)
{
    const WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    // Device values are truncated here, not rounded. Width and height are at least 1.
    SDL_Rect rect{static_cast<int>(caret.left * record->scale),
                  static_cast<int>(caret.top * record->scale),
                  std::max(1, static_cast<int>(caret.Width() * record->scale)),
                  std::max(1, static_cast<int>(caret.Height() * record->scale))};
    SDL_SetTextInputRect(&rect);
}

std::wstring GetClipboardText()
{
    if (!EnsureVideo() || SDL_HasClipboardText() == SDL_FALSE)
        return {};
    // The text SDL returns is freed with SDL_free, even when empty.
    char* text = SDL_GetClipboardText();
    std::wstring result = text == nullptr ? std::wstring() : DecodeUtf8(text);
    SDL_free(text);
    return result;
}

void ShowMessageBox(WindowHandle owner, std::wstring_view text, std::wstring_view caption,
                    MessageBoxIcon icon)
{
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (icon == MessageBoxIcon::Warning)
        flags = SDL_MESSAGEBOX_WARNING;
    else if (icon == MessageBoxIcon::Error)
        flags = SDL_MESSAGEBOX_ERROR;
    const WindowRecord* record = Find(owner);
    const std::string utf8Text = EncodeUtf8(text);
    const std::string utf8Caption = EncodeUtf8(caption);
    // The offscreen and dummy drivers show nothing. When no real driver is running, or SDL fails,
    // the text goes to stderr.
    const char* driver = EnsureVideo() ? SDL_GetCurrentVideoDriver() : nullptr;
    const bool canShow = driver != nullptr && std::string_view(driver) != "offscreen" &&
                         std::string_view(driver) != "dummy";
    if (canShow && SDL_ShowSimpleMessageBox(flags, utf8Caption.c_str(), utf8Text.c_str(),
                                            record == nullptr ? nullptr : record->sdl) == 0)
        return;
    std::fprintf(stderr, "%s: %s\n", utf8Caption.c_str(), utf8Text.c_str());
}

namespace {

Uint32 SdlIdOf(WindowHandle window)
{
    const WindowRecord* record = Find(window);
    // 0 for unknown handles. Translation then falls back to the focus for keys, and to the capture
    // for the mouse.
    return record == nullptr ? 0 : SDL_GetWindowID(record->sdl);
}

void Push(SDL_Event& event)
{
    // Injected events go through the same pump and Translate path as real ones. The push's result
    // is ignored.
    SDL_PushEvent(&event);
}

} // namespace

void SimulateMouseMove(WindowHandle window, int x, int y)
{
    // Positions are turned into device pixels, so Translate's conversion back lands on the same
    // logical point.
    const double scale = GetWindowScale(window);
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SdlIdOf(window);
    event.motion.x = ToDevice(x, scale);
    event.motion.y = ToDevice(y, scale);
    Push(event);
}

void SimulateMouseButton(WindowHandle window, int x, int y, bool right, bool down, int clicks)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SdlIdOf(window);
    event.button.button = right ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = static_cast<Uint8>(std::clamp(clicks, 1, 255));
    const double scale = GetWindowScale(window);
    event.button.x = ToDevice(x, scale);
    event.button.y = ToDevice(y, scale);
    Push(event);
}

// Only notches are injected. The position comes from the mouse's real state when translated.
void SimulateMouseWheel(WindowHandle window, int notches)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = SdlIdOf(window);
    event.wheel.y = notches;
    Push(event);
}

void SimulateKey(WindowHandle window, std::uintptr_t virtualKey, bool down, bool shift, bool alt,
                 bool control)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SdlIdOf(window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = KeycodeOf(virtualKey);
    event.key.keysym.mod = static_cast<Uint16>((shift ? KMOD_LSHIFT : 0) | (alt ? KMOD_LALT : 0) |
                                               (control ? KMOD_LCTRL : 0));
    Push(event);
}

void SimulateText(WindowHandle window, std::wstring_view text)
{
    const std::string utf8 = EncodeUtf8(text);
    // One event carries at most 31 bytes; split at character boundaries.
    std::size_t at = 0;
    while (at < utf8.size()) {
        // Up to 28 bytes, moved back off continuation bytes. For 30 ASCII bytes, the chunks are 28
        // and 2. The zeroed event keeps a terminating zero after each chunk.
        std::size_t end = std::min(at + 28, utf8.size());
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = SdlIdOf(window);
        std::copy(utf8.begin() + static_cast<std::ptrdiff_t>(at),
                  utf8.begin() + static_cast<std::ptrdiff_t>(end), event.text.text);
        Push(event);
        at = end;
    }
}

void SimulateComposition(WindowHandle window, std::wstring_view text, std::size_t cursor)
{
    SDL_Event event{};
    event.type = SDL_TEXTEDITING_EXT;
    event.editExt.windowID = SdlIdOf(window);
    // SDL's copy belongs to the event, and Translate frees it. Here it is freed only when the push
    // fails.
    event.editExt.text = SDL_strdup(EncodeUtf8(text).c_str());
    event.editExt.start = static_cast<Sint32>(std::min<std::size_t>(cursor, text.size()));
    if (SDL_PushEvent(&event) <= 0)
        SDL_free(event.editExt.text);
}

void SimulateLeave(WindowHandle window)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SdlIdOf(window);
    // A leave only reaches the handler after TrackMouse, and not while the window has the capture.
    event.window.event = SDL_WINDOWEVENT_LEAVE;
    Push(event);
}

} // namespace platform

namespace platform::linux_backend {

void WakeMessageLoop()
{
    // Wakes a waiting loop without posting a message, under the same lock as a post.
    Desktop& desktop = TheDesktop();
    std::lock_guard guard(desktop.lock);
    WakeLocked(desktop);
}

} // namespace platform::linux_backend
