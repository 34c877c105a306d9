/*
 * Implements the platform window layer on Win32. Each toolkit window is a frameless layered system
 * window, kept in a book keyed by the toolkit's own handle, and every size and point is converted
 * between logical and device pixels by that window's scale. NextMessage takes messages in a fixed
 * order: the toolkit's pending queue first, then the system's queue (posted messages and input,
 * then the paints the toolkit asks for, then timers), then hover deadlines. Messages for its own
 * windows are translated into toolkit messages, and the rest are dispatched normally.
 * WindowProcedure handles what the system sends directly, such as sizing, focus, activation, IME
 * and hit tests; it either calls the window's WindowProc at once or queues a toolkit message.
 * Simulated input waits in a deque, and a registered token posted to the thread's queue keeps it
 * in order with real messages; only the live map, the UI thread id and the early queue are guarded
 * by the lock.
 */
#include "platform/Window.h"

#include "platform/Clock.h"
#include "platform/common/WindowState.h"

#include <windows.h>

#include <imm.h>

// The toolkit's names, which windows.h makes into macros of its own.
#undef DefWindowProc
#undef DispatchMessage
#undef GetMessage
#undef PeekMessage
#undef PostMessage
#undef SendMessage

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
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

// The toolkit's messages are the system's own: a window here is a real window of the system,
// its messages arrive through the thread's real queue, and what the toolkit needs on top (logical
// pixels, handles of its own, paints it asks for itself, input that tests simulate) is done on
// the way through. Every window is layered: its pixels, alpha included, go to the screen with
// UpdateLayeredWindow, so rounded corners and shadows show as drawn.
namespace platform {

namespace {

// Class name shared by every window created here, including the message-only clipboard owner;
// WindowProcedure serves them all.
constexpr wchar_t kClassName[] = L"TovanelWindow";
// Resource id of the icon EnsureClass loads from the executable's module for the class.
constexpr int kIconResource = 145;

// What SimulateX queued, taken in order when the matching token comes through the queue.
struct Simulated {
    // Chooses the case of TranslateSimulated; each kind reads only the fields it needs and leaves
    // the rest at their defaults.
    enum class Kind { MouseMove, MouseButton, Wheel, Key, Text, Composition, Leave };
    Kind kind = Kind::MouseMove;
    // Window the input is aimed at; mouse kinds go to the capturing window instead when there is
    // one, and keyboard kinds go to KeyboardTarget of it.
    WindowHandle window = 0;
    // Logical client coordinates in `window`, read by the mouse-move and button kinds.
    int x = 0;
    int y = 0;
    // Right button instead of left; `down` is press rather than release for both buttons and keys.
    bool right = false;
    bool down = false;
    // Click count for buttons, where two or more on a left press makes a double click; for the
    // wheel it is the signed number of notches, and zero is dropped.
    int clicks = 1;
    std::uintptr_t key = 0;
    // kMod* bits of a simulated key; they also become the modifiers of later simulated mouse
    // input.
    std::uint16_t modifiers = 0;
    std::wstring text;
    // Caret index into `text` for a composition, already clamped to its length by
    // SimulateComposition.
    std::size_t cursor = 0;
};

// Modifier bits of Message::modifiers.
enum Modifier : std::uint16_t { kModShift = 1, kModControl = 2, kModAlt = 4 };

// Per-window state on top of the common part: the system window, its scale policy, live timers, a
// pending surrogate, size limits, the corner ellipse, opacity, and the DIB that
// UpdateLayeredWindow reads.
struct WindowRecord : common::WindowState {
    HWND hwnd = nullptr;
    // True when the scale came from the spec or TOVANEL_SCALE; WM_DPICHANGED then leaves both the
    // scale and the window's size alone.
    bool fixedScale = false;
    // Ids started through SetTimer; WM_TIMER for any other id is swallowed, and DispatchMessage
    // drops queued ticks whose id has been killed since.
    std::set<std::uintptr_t> timers;
    // Set once TrackMouseEvent succeeds and cleared on WM_MOUSELEAVE, so the next real move asks
    // again.
    bool leaveAsked = false; // the system tells us when the real pointer leaves
    // First half of a surrogate pair, held between two WM_CHAR messages; zero when none is
    // waiting.
    wchar_t highSurrogate = 0;
    // Logical limits for WM_GETMINMAXINFO; an x of zero means no limit, since only x is tested
    // there.
    Point minimum{0, 0};
    Point maximum{0, 0};
    // Logical ellipse width and height for the rounded region; if either is zero the window is
    // rectangular.
    Point corners{0, 0};
    // Constant alpha that UpdateLayered applies on top of the per-pixel alpha; 255 shows the
    // pixels as drawn.
    std::uint8_t opacity = 255;
    // What UpdateLayeredWindow takes the pixels from: the client area in device pixels.
    HDC memory = nullptr;
    // DIB section holding the pixels; `memory` has it selected, and `previous` is the object
    // `memory` held before, which ReleaseSurface puts back before deleting.
    HBITMAP dib = nullptr;
    HGDIOBJ previous = nullptr;
    // Top-down BGRA rows of `dibWidth` * 4 bytes each; null whenever no surface exists.
    std::uint8_t* bits = nullptr;
    // Device size of the surface, equal to the client area as of the last Present that managed to
    // allocate one.
    int dibWidth = 0;
    int dibHeight = 0;
};

// All windows plus the state the thread shares between them; the window map, focus, capture and
// handle counter come from the WindowBook base.
struct Desktop : common::WindowBook<WindowRecord> {
    // Each simulated press sets its bit and each release clears it; MouseKeyState copies these
    // bits into every mouse wParam it builds, hover included.
    std::uintptr_t buttons = 0;      // kMk* mouse bits of simulated input
    // IsKeyDown answers from this, so modifier state follows the message being handled rather than
    // the live keyboard.
    std::uint16_t dispatchMods = 0;  // as of the input message taken last from the queue
    std::uint16_t simulatedMods = 0; // held by the last simulated key, for simulated mouse input
    // Last value given to SetCursor, which is what GetCursor returns.
    Cursor cursor = Cursor::Arrow;
    // Filled by Enqueue from translation and from WindowProcedure; a window's entries are dropped
    // when it is destroyed, and a killed timer's ticks are removed here.
    std::deque<Message> pending;     // taken before the system's queue
    std::deque<Simulated> simulated; // each with a token in the system's queue
    bool hasLastTaken = false;
    std::function<void()> onDisplayLost;
    // Message-only window created on the first clipboard use and kept for the rest of the run.
    HWND clipboardOwner = nullptr;

    // What other threads touch, under `lock`.
    std::mutex lock;
    // Copy of handle-to-system-window pairs that PostMessage can read from any thread; an entry is
    // added at creation and erased in DestroyWindow before the system window goes.
    std::map<WindowHandle, HWND> live;
    // Id of the first thread that calls NoteUiThread; zero until then.
    DWORD uiThread = 0;
    // Handed out by TakePending only once `pending` is empty.
    std::deque<Message> early; // thread messages posted before the UI thread was known
};

// Function-local static, built on first use and shared by every function here.
Desktop& TheDesktop()
{
    static Desktop desktop;
    return desktop;
}

// Registered once per process; as a thread message with no window it marks "take one entry of
// `simulated`" apart from anything else posted.
UINT SimulatedToken()
{
    static const UINT message = RegisterWindowMessageW(L"TovanelSimulatedInput");
    return message;
}

// Returns null for unknown handles; code that calls back into a WindowProc looks the record up
// again afterwards, because the callback may have destroyed the window.
WindowRecord* Find(WindowHandle window)
{
    return TheDesktop().Find(window);
}

// Reverse lookup by a linear scan; a window in the middle of destruction maps to 0, so its late
// messages get the system's default handling.
WindowHandle HandleOf(HWND hwnd)
{
    if (hwnd == nullptr)
        return 0;
    for (const auto& [handle, record] : TheDesktop().windows) {
        if (record.hwnd == hwnd && !record.destroying)
            return handle;
    }
    return 0;
}

// Milliseconds since boot in 64 bits, so hover deadlines do not wrap.
std::uint64_t Now()
{
    return GetTickCount64();
}

// Rounds to the nearest device pixel: at scale 1.25, 10 logical becomes 12.5, which lround makes
// 13.
int ToDevice(int value, double scale)
{
    return static_cast<int>(std::lround(value * scale));
}
int ToLogical(int value, double scale)
{
    return static_cast<int>(std::floor(value / scale));
}

// Coordinates packed in a message's lParam, converted to logical pixels at the window's scale.
Point LogicalPoint(LPARAM lParam, double scale)
{
    const Point device = UnpackPoint(lParam);
    return {ToLogical(device.x, scale), ToLogical(device.y, scale)};
}

// Logical client size; with no frame this is the whole window.
Point ClientSize(const WindowRecord& record)
{
    RECT rect{};
    ::GetClientRect(record.hwnd, &rect);
    return {ToLogical(rect.right, record.scale), ToLogical(rect.bottom, record.scale)};
}

// Logical screen position of the client's top left; adding a client point to it gives the screen
// point that context-menu and wheel messages carry.
Point ScreenOrigin(const WindowRecord& record)
{
    POINT origin{0, 0};
    ::ClientToScreen(record.hwnd, &origin);
    return {ToLogical(origin.x, record.scale), ToLogical(origin.y, record.scale)};
}

// GetKeyState reflects the keyboard as of the message last taken from the thread's queue, not the
// live keys; the high bit means the key is down.
std::uint16_t KeyboardModifiers()
{
    std::uint16_t mods = 0;
    if ((::GetKeyState(VK_SHIFT) & 0x8000) != 0)
        mods |= kModShift;
    if ((::GetKeyState(VK_CONTROL) & 0x8000) != 0)
        mods |= kModControl;
    if ((::GetKeyState(VK_MENU) & 0x8000) != 0)
        mods |= kModAlt;
    return mods;
}

// Combines the held simulated buttons with Shift and Control as a mouse message's wParam would
// carry them.
std::uintptr_t MouseKeyState(std::uint16_t mods)
{
    std::uintptr_t state = TheDesktop().buttons;
    if ((mods & kModShift) != 0)
        state |= kMkShift;
    if ((mods & kModControl) != 0)
        state |= kMkControl;
    return state;
}

// Every queued message gets the given modifiers, which TakePending later copies to dispatchMods
// for input messages.
void Enqueue(Message message, std::uint16_t mods)
{
    message.modifiers = mods;
    TheDesktop().pending.push_back(message);
}

// Pop-ups, tooltips and shadows never take activation, nor do windows told so.
bool Passive(const WindowRecord& record)
{
    return record.kind != WindowKind::Normal || record.noActivate;
}

// The book decides which window takes keys aimed at `window`.
WindowHandle KeyboardTarget(WindowHandle window)
{
    return TheDesktop().KeyboardTarget(window);
}

// The book picks the window to activate in place of `window`, using the system's own enabled and
// visible states as its two tests.
WindowHandle ActivationTarget(WindowHandle window)
{
    return TheDesktop().ActivationTarget(
        window, [](const WindowRecord& record) { return ::IsWindowEnabled(record.hwnd) != FALSE; },
        [](const WindowRecord& record) { return ::IsWindowVisible(record.hwnd) != FALSE; });
}

// Read once per process; text that does not parse (wcstod then gives 0) and values outside 0.5 to
// 8 count as none, so "1.5" gives 1.5 and "9" gives 0.
double ForcedScale()
{
    static const double scale = [] {
        wchar_t value[32] = {};
        if (::GetEnvironmentVariableW(L"TOVANEL_SCALE", value, 32) == 0)
            return 0.0;
        const double parsed = std::wcstod(value, nullptr);
        return parsed >= 0.5 && parsed <= 8.0 ? parsed : 0.0;
    }();
    return scale;
}

// Rounds to quarter steps and clamps to 1..4: 120 dpi gives 1.25, 144 gives 1.5, and 72 gives
// 0.75, which becomes 1.0; a dpi of zero gives 1.
double ScaleOfDpi(UINT dpi)
{
    if (dpi == 0)
        return 1.0;
    return std::clamp(std::round(dpi / 96.0 * 4) / 4, 1.0, 4.0);
}

// Puts the old object back into the DC before deleting it, so the DIB is no longer selected when
// it is deleted; with no surface it only resets the fields.
void ReleaseSurface(WindowRecord& record)
{
    if (record.memory != nullptr) {
        ::SelectObject(record.memory, record.previous);
        ::DeleteDC(record.memory);
    }
    if (record.dib != nullptr)
        ::DeleteObject(record.dib);
    record.memory = nullptr;
    record.dib = nullptr;
    record.previous = nullptr;
    record.bits = nullptr;
    record.dibWidth = 0;
    record.dibHeight = 0;
}

// The pixels the window shows, as big as the window.
bool EnsureSurface(WindowRecord& record, int width, int height)
{
    if (record.dib != nullptr && record.dibWidth == width && record.dibHeight == height)
        return true;
    ReleaseSurface(record);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down, as the bitmaps are
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    record.dib = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (record.dib == nullptr)
        return false;
    record.memory = ::CreateCompatibleDC(nullptr);
    record.previous = ::SelectObject(record.memory, record.dib);
    record.bits = static_cast<std::uint8_t*>(bits);
    record.dibWidth = width;
    record.dibHeight = height;
    return true;
}

// Sends the whole DIB with per-pixel alpha scaled by `opacity`; `dirty` limits what the system
// recomposes, and if a call with it fails, one more call is made without it.
void UpdateLayered(const WindowRecord& record, const RECT* dirty)
{
    if (record.memory == nullptr)
        return;
    POINT source{0, 0};
    SIZE size{record.dibWidth, record.dibHeight};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, record.opacity, AC_SRC_ALPHA};
    UPDATELAYEREDWINDOWINFO info{};
    info.cbSize = sizeof info;
    info.hdcSrc = record.memory;
    info.pptSrc = &source;
    info.psize = &size;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = dirty;
    if (!::UpdateLayeredWindowIndirect(record.hwnd, &info) && dirty != nullptr) {
        info.prcDirty = nullptr;
        ::UpdateLayeredWindowIndirect(record.hwnd, &info);
    }
}

// The region is in device pixels over the client rect, with one added to right and bottom because
// GDI regions leave out their lower-right edge; on success the system owns the region, so it is
// deleted only on failure.
void ApplyCorners(const WindowRecord& record)
{
    RECT rect{};
    ::GetClientRect(record.hwnd, &rect);
    if (record.corners.x <= 0 || record.corners.y <= 0) {
        ::SetWindowRgn(record.hwnd, nullptr, TRUE);
        return;
    }
    HRGN region = ::CreateRoundRectRgn(0, 0, rect.right + 1, rect.bottom + 1,
                                       ToDevice(record.corners.x, record.scale),
                                       ToDevice(record.corners.y, record.scale));
    if (region != nullptr && ::SetWindowRgn(record.hwnd, region, TRUE) == 0)
        ::DeleteObject(region);
}

// Whether a desktop shows windows at all: Wine's null display driver shows nothing, and a
// message box there would wait for a click that never comes.
bool DesktopShowsWindows()
{
    static const bool shows = [] {
        HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        if (ntdll == nullptr || ::GetProcAddress(ntdll, "wine_get_version") == nullptr)
            return true;
        wchar_t driver[64] = {};
        DWORD size = sizeof driver;
        if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Drivers", L"Graphics",
                           RRF_RT_REG_SZ, nullptr, driver, &size) != ERROR_SUCCESS)
            return true;
        return std::wstring_view(driver) != L"null";
    }();
    return shows;
}

// Example: Alt+A without Shift queues a system character of 'a' ('A' + 32), and Alt+5 queues '5';
// Backspace, Tab, Enter or Escape without Alt queue a character equal to their key code.
void SendKeyboardFollowUps(WindowHandle window, std::uintptr_t vk, bool alt, bool shift,
                           std::uint16_t mods)
{
    // The characters that come from keys rather than from text input, as the system's own
    // translation makes them.
    if (alt && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) {
        const std::uintptr_t character = vk >= 'A' && vk <= 'Z' && !shift ? vk + 32 : vk;
        Enqueue({window, kMsgSysChar, character, 0, TickCount()}, mods);
    } else if (!alt && (vk == kVkBack || vk == kVkTab || vk == kVkReturn || vk == kVkEscape)) {
        Enqueue({window, kMsgChar, vk, 0, TickCount()}, mods);
    }
}

// The queued message carries no text, so receivers read `composition` and `compositionCursor` from
// the record; an unchanged composition queues nothing at all.
void SetComposition(WindowHandle window, std::wstring text, std::size_t cursor)
{
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    // Only what could be typed is shown as composed.
    std::erase_if(text, [](wchar_t c) { return c < 0x20 || c == 0x7F; });
    if (text == record->composition)
        return;
    record->composition = std::move(text);
    record->compositionCursor = std::min(cursor, record->composition.size());
    Enqueue({window, kMsgImeComposition, 0, 0, TickCount()}, KeyboardModifiers());
}

// Mouse input of a simulated event goes where the system would send it: to the capturing
// window, in its coordinates, or nowhere for a disabled window.
WindowHandle MouseTarget(WindowHandle under, int& x, int& y)
{
    Desktop& desktop = TheDesktop();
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
    return ::IsWindowEnabled(record->hwnd) ? target : 0;
}

// Restarts the hover deadline when hover is armed, and records the point for later hover and wheel
// messages.
void MouseMoved(WindowHandle window, int x, int y, std::uint16_t mods)
{
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    if (record->hoverMs != 0)
        record->hoverDue = Now() + record->hoverMs;
    record->lastMouse = {x, y};
    Enqueue({window, kMsgMouseMove, MouseKeyState(mods), PackPoint(x, y), TickCount()}, mods);
}

// {-1,-1} marks the pointer as outside, and the wheel then falls back to the origin; leave is
// reported only once per TrackMouse and not while this window holds the capture, and hover
// tracking ends with it.
void Left(WindowHandle window)
{
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    record->lastMouse = {-1, -1};
    if (record->trackLeave && TheDesktop().capture != window) {
        record->trackLeave = false;
        record->hoverDue = 0;
        record->hoverMs = 0;
        Enqueue({window, kMsgMouseLeave, 0, 0, TickCount()}, 0);
    }
}

// Turns one simulated input into toolkit messages in `pending`, as the system's own input would
// arrive, and updates the simulated button and modifier state on the way.
void TranslateSimulated(const Simulated& input)
{
    Desktop& desktop = TheDesktop();
    const std::uint32_t now = TickCount();
    switch (input.kind) {
    case Simulated::Kind::MouseMove: {
        int x = input.x;
        int y = input.y;
        if (const WindowHandle window = MouseTarget(input.window, x, y))
            MouseMoved(window, x, y, desktop.simulatedMods);
        break;
    }
    case Simulated::Kind::MouseButton: {
        // The button state changes even when no window receives the message, so later simulated
        // input still sees the button as held or released.
        const std::uintptr_t bit = input.right ? kMkRButton : kMkLButton;
        desktop.buttons = input.down ? (desktop.buttons | bit) : (desktop.buttons & ~bit);
        int x = input.x;
        int y = input.y;
        const WindowHandle window = MouseTarget(input.window, x, y);
        if (window == 0)
            break;
        std::uint32_t message = 0;
        // Two or more clicks on a left press give a double click; a right press is always a plain
        // press.
        if (!input.right)
            message = input.down ? (input.clicks >= 2 ? kMsgLButtonDblClk : kMsgLButtonDown)
                                 : kMsgLButtonUp;
        else
            message = input.down ? kMsgRButtonDown : kMsgRButtonUp;
        Enqueue({window, message, MouseKeyState(desktop.simulatedMods), PackPoint(x, y), now},
                desktop.simulatedMods);
        // A right release also queues a context menu at its screen point, in the same order the
        // real WM_RBUTTONUP path uses.
        if (input.right && !input.down) {
            const Point origin = ScreenOrigin(*Find(window));
            Enqueue({window, kMsgContextMenu, window, PackPoint(origin.x + x, origin.y + y), now},
                    desktop.simulatedMods);
        }
        break;
    }
    case Simulated::Kind::Wheel: {
        const WindowRecord* under = Find(input.window);
        if (under == nullptr || input.clicks == 0)
            break;
        // The wheel acts where the pointer was last seen, or at the client origin when it is
        // outside.
        Point at = under->lastMouse;
        if (at.x < 0)
            at = {0, 0};
        int x = at.x;
        int y = at.y;
        const WindowHandle window = MouseTarget(input.window, x, y);
        if (window == 0)
            break;
        const Point origin = ScreenOrigin(*Find(window));
        // The delta is in WHEEL_DELTA units in the high word: 2 notches make 240, and -1 makes
        // -120, stored as 0xFF88.
        const auto delta = static_cast<std::int16_t>(input.clicks * WHEEL_DELTA);
        const std::uintptr_t wParam =
            (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta)) << 16) |
            MouseKeyState(desktop.simulatedMods);
        Enqueue({window, kMsgMouseWheel, wParam, PackPoint(origin.x + x, origin.y + y), now},
                desktop.simulatedMods);
        break;
    }
    case Simulated::Kind::Key: {
        // The modifiers a simulated key gives hold for the simulated mouse input after it (a
        // shift-click: Shift down, the click, Shift up), as the real keyboard's would.
        desktop.simulatedMods = input.modifiers;
        // Disabled or unknown targets get nothing, but the modifiers taken above still apply to
        // later simulated mouse input.
        const WindowHandle window = KeyboardTarget(input.window);
        const WindowRecord* record = Find(window);
        if (record == nullptr || !::IsWindowEnabled(record->hwnd))
            break;
        const bool alt = (input.modifiers & kModAlt) != 0;
        std::uint32_t message = input.down ? kMsgKeyDown : kMsgKeyUp;
        if (alt)
            message = input.down ? kMsgSysKeyDown : kMsgSysKeyUp;
        Enqueue({window, message, input.key, 0, now}, input.modifiers);
        if (input.down)
            SendKeyboardFollowUps(window, input.key, alt, (input.modifiers & kModShift) != 0,
                                  input.modifiers);
        break;
    }
    case Simulated::Kind::Text: {
        const WindowHandle window = KeyboardTarget(input.window);
        WindowRecord* record = Find(window);
        if (record == nullptr || !::IsWindowEnabled(record->hwnd))
            break;
        // Committed text first ends any composition that is showing, as an IME commit would.
        if (!record->composition.empty()) {
            record->composition.clear();
            record->compositionCursor = 0;
            Enqueue({window, kMsgImeComposition, 0, 0, now}, 0);
        }
        const std::wstring& text = input.text;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600; an unpaired half passes as itself.
            std::uintptr_t character = static_cast<std::uint16_t>(text[i]);
            if (IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() &&
                IS_LOW_SURROGATE(text[i + 1])) {
                character = 0x10000 + ((character - 0xD800) << 10) +
                            (static_cast<std::uint16_t>(text[i + 1]) - 0xDC00);
                ++i;
            }
            Enqueue({window, kMsgChar, character, 0, now}, 0);
        }
        break;
    }
    case Simulated::Kind::Composition: {
        const WindowHandle window = KeyboardTarget(input.window);
        const WindowRecord* record = Find(window);
        if (record != nullptr && ::IsWindowEnabled(record->hwnd))
            SetComposition(window, input.text, input.cursor);
        break;
    }
    case Simulated::Kind::Leave:
        Left(input.window);
        break;
    }
}

// The system's own mouse message, in the toolkit's terms; false for none.
bool TranslateMouse(WindowHandle window, WindowRecord& record, UINT message, WPARAM wParam,
                    LPARAM lParam, Message& out)
{
    const std::uint16_t mods = KeyboardModifiers();
    const std::uintptr_t keys = wParam & (MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL);
    out = {window, message, keys, 0, TickCount(), mods};
    switch (message) {
    case WM_MOUSEMOVE: {
        // Asks at most once per entry of the pointer, since leaveAsked stays set until
        // WM_MOUSELEAVE arrives.
        if (!record.leaveAsked) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, record.hwnd, 0};
            record.leaveAsked = ::TrackMouseEvent(&track) != FALSE;
        }
        const Point at = LogicalPoint(lParam, record.scale);
        if (at == record.lastMouse)
            return false; // the system repeats a move when windows change under the pointer
        if (record.hoverMs != 0)
            record.hoverDue = Now() + record.hoverMs;
        record.lastMouse = at;
        out.lParam = PackPoint(at.x, at.y);
        return true;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: {
        const Point at = LogicalPoint(lParam, record.scale);
        // A right double click is delivered as a plain right press.
        out.message = message == WM_RBUTTONDBLCLK ? kMsgRButtonDown : message;
        out.lParam = PackPoint(at.x, at.y);
        // The menu goes into `pending`, so the caller gets the release now and the menu on its
        // next take.
        if (message == WM_RBUTTONUP) {
            const Point origin = ScreenOrigin(record);
            Enqueue({window, kMsgContextMenu, window, PackPoint(origin.x + at.x, origin.y + at.y),
                     TickCount()},
                    mods);
        }
        return true;
    }
    case WM_MOUSEWHEEL: {
        const Point at = LogicalPoint(lParam, record.scale);
        // The high word keeps the system's wheel delta; lParam here is in screen coordinates, and
        // it becomes logical screen coordinates.
        out.wParam = (wParam & 0xFFFF0000u) | keys;
        out.lParam = PackPoint(at.x, at.y);
        return true;
    }
    // Nothing is delivered directly here; Left queues the toolkit's leave message when one is due.
    case WM_MOUSELEAVE:
        record.leaveAsked = false;
        Left(window);
        return false;
    default:
        return false;
    }
}

// A message of the system's queue for one of our windows, as the toolkit takes it; false when
// the toolkit has nothing to do with it (then the system's own handling applies), with
// `swallow` set when nobody is to see it.
bool TranslateQueued(const MSG& msg, Message& out, bool& swallow)
{
    swallow = false;
    const WindowHandle window = HandleOf(msg.hwnd);
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return false;
    const UINT message = msg.message;
    if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSELEAVE) {
        swallow = true;
        // A disabled window's mouse input is dropped, not passed on to the system.
        if (!::IsWindowEnabled(record->hwnd))
            return false;
        return TranslateMouse(window, *record, message, msg.wParam, msg.lParam, out);
    }
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
        message == WM_SYSKEYUP) {
        swallow = true;
        // Characters follow as the system translates the key.
        ::TranslateMessage(&msg);
        const WindowHandle target = KeyboardTarget(window);
        if (Find(target) == nullptr || !::IsWindowEnabled(Find(target)->hwnd))
            return false;
        out = {
            target, message, msg.wParam, msg.lParam & 0x40000000, TickCount(), KeyboardModifiers()};
        return true;
    }
    if (message == WM_CHAR || message == WM_SYSCHAR) {
        swallow = true;
        const WindowHandle target = KeyboardTarget(window);
        WindowRecord* to = Find(target);
        if (to == nullptr || !::IsWindowEnabled(to->hwnd))
            return false;
        auto unit = static_cast<wchar_t>(msg.wParam);
        // The high half is stored and swallowed until its partner arrives; a low half with no
        // stored high half is dropped.
        if (IS_HIGH_SURROGATE(unit)) {
            to->highSurrogate = unit;
            return false;
        }
        std::uintptr_t character = static_cast<std::uint16_t>(unit);
        if (IS_LOW_SURROGATE(unit)) {
            if (to->highSurrogate == 0)
                return false;
            character = 0x10000 +
                        ((static_cast<std::uint16_t>(to->highSurrogate) - 0xD800u) << 10) +
                        (character - 0xDC00u);
        }
        to->highSurrogate = 0;
        // Control and Alt with a letter make control characters: those are shortcuts, not text.
        if (message == WM_CHAR &&
            ((character < 0x20 && character != kVkBack && character != kVkTab &&
              character != kVkReturn && character != kVkEscape) ||
             character == 0x7F))
            return false;
        out = {target, message, character, 0, TickCount(), KeyboardModifiers()};
        return true;
    }
    // Ticks for ids not started through SetTimer are swallowed.
    if (message == WM_TIMER) {
        swallow = true;
        if (record->timers.count(msg.wParam) == 0)
            return false;
        out = {window, kMsgTimer, msg.wParam, 0, TickCount()};
        return true;
    }
    if (message == WM_PAINT) {
        // Layered windows are painted by Present; a paint asked by the system has nothing to do.
        ::ValidateRect(msg.hwnd, nullptr);
        swallow = true;
        return false;
    }
    // Close, system commands and application messages at WM_USER and above reach the toolkit
    // unchanged, except registered ones.
    if (message == WM_CLOSE || message == WM_SYSCOMMAND || message >= WM_USER) {
        if (message >= 0xC000 && message <= 0xFFFF)
            return false; // the system's registered messages
        out = {window, message, msg.wParam, msg.lParam, TickCount()};
        return true;
    }
    return false;
}

// The book picks a window with invalid area and builds its paint message.
bool TakePaint(Message& message)
{
    return TheDesktop().TakePaint(message, TickCount());
}

// Fires for the first window whose deadline has passed and disarms it, so TrackMouse must be
// called again; a disabled window loses its hover without a message.
bool TakeHover(Message& message, std::uint64_t now)
{
    for (auto& [handle, record] : TheDesktop().windows) {
        if (record.destroying || record.hoverDue == 0 || record.hoverDue > now)
            continue;
        record.hoverDue = 0;
        record.hoverMs = 0;
        if (!::IsWindowEnabled(record.hwnd))
            continue; // a disabled window hears nothing of the mouse
        const Point at = record.lastMouse;
        message = {handle, kMsgMouseHover, MouseKeyState(0), PackPoint(at.x, at.y), TickCount()};
        return true;
    }
    return false;
}

// Time to the earliest deadline: 0 when one is already due, INFINITE when none is armed, and at
// most 2^30 ms otherwise, so the value fits a DWORD and never equals INFINITE.
DWORD NextHoverTimeout(std::uint64_t now)
{
    std::uint64_t next = UINT64_MAX;
    for (const auto& [handle, record] : TheDesktop().windows) {
        if (!record.destroying && record.hoverDue != 0)
            next = std::min(next, record.hoverDue);
    }
    if (next == UINT64_MAX)
        return INFINITE;
    return next <= now ? 0 : static_cast<DWORD>(std::min<std::uint64_t>(next - now, 1u << 30));
}

// `early` is read under the lock because other threads push into it; input taken from `pending`
// sets dispatchMods so IsKeyDown matches the message being handled.
bool TakePending(Message& message)
{
    Desktop& desktop = TheDesktop();
    if (desktop.pending.empty()) {
        std::lock_guard guard(desktop.lock);
        if (desktop.early.empty())
            return false;
        message = desktop.early.front();
        desktop.early.pop_front();
        return true;
    }
    message = desktop.pending.front();
    desktop.pending.pop_front();
    if (common::IsInput(message.message))
        desktop.dispatchMods = message.modifiers;
    return true;
}

// The first caller becomes the UI thread; after that, PostMessage with window 0 posts to that
// thread instead of filling `early`.
void NoteUiThread()
{
    Desktop& desktop = TheDesktop();
    std::lock_guard guard(desktop.lock);
    if (desktop.uiThread == 0)
        desktop.uiThread = ::GetCurrentThreadId();
}

// What looking at the system's queue came to.
enum class Step {
    Taken, // `message` holds what the caller gets
    Again, // the toolkit's own queue got something: look there first
    None,  // nothing of these messages is queued
};

// Messages first..last of the system's queue: ours become the toolkit's, the rest go where the
// system sends them.
Step TakeNative(Message& message, UINT first, UINT last)
{
    Desktop& desktop = TheDesktop();
    MSG msg{};
    while (::PeekMessageW(&msg, nullptr, first, last, PM_REMOVE)) {
        // The exit code travels in wParam of kMsgQuit.
        if (msg.message == WM_QUIT) {
            message = {0, kMsgQuit, msg.wParam, 0, TickCount()};
            return Step::Taken;
        }
        // Each token stands for one entry; since tokens share the queue with real input, simulated
        // and real messages keep their order. A token finding the deque empty still gives Again.
        if (msg.hwnd == nullptr && msg.message == SimulatedToken()) {
            if (!desktop.simulated.empty()) {
                const Simulated input = desktop.simulated.front();
                desktop.simulated.pop_front();
                TranslateSimulated(input);
            }
            return Step::Again;
        }
        // Other thread messages, such as those from PostMessage with window 0, reach the caller
        // with window 0; WM_NULL is dropped.
        if (msg.hwnd == nullptr && msg.message != WM_NULL) {
            message = {0, msg.message, msg.wParam, msg.lParam, TickCount()};
            return Step::Taken;
        }
        bool swallow = false;
        if (TranslateQueued(msg, message, swallow)) {
            if (common::IsInput(message.message))
                desktop.dispatchMods = message.modifiers;
            // What translating it queued comes after it.
            return Step::Taken;
        }
        // Swallowed messages are neither translated nor dispatched.
        if (!swallow) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        // Dispatching may have run WindowProcedure, which queues messages; these must come out
        // before anything later in the system's queue.
        if (!desktop.pending.empty())
            return Step::Again;
    }
    return Step::None;
}

// With `wait` false it returns false when nothing is ready; with `wait` true it blocks until queue
// input arrives or the next hover deadline passes, then loops.
bool NextMessage(Message& message, bool wait)
{
    NoteUiThread();
    for (;;) {
        if (TakePending(message))
            return true;
        // In the system's own order: what was posted and input, then paints, then timers (a
        // timer due again at once must not keep the window from ever painting).
        Step step = TakeNative(message, 0, WM_TIMER - 1);
        if (step == Step::None)
            step = TakeNative(message, WM_TIMER + 1, UINT_MAX);
        if (step == Step::None && TakePaint(message))
            return true;
        if (step == Step::None)
            step = TakeNative(message, WM_TIMER, WM_TIMER);
        if (step == Step::Taken)
            return true;
        if (step == Step::Again)
            continue;
        if (TakeHover(message, Now()))
            return true;
        // MWMO_INPUTAVAILABLE wakes for input already in the queue even if an earlier peek saw it.
        if (!wait)
            return false;
        ::MsgWaitForMultipleObjectsEx(0, nullptr, NextHoverTimeout(Now()), QS_ALLINPUT,
                                      MWMO_INPUTAVAILABLE);
    }
}

// Calls the window's procedure at once, bypassing the queue, for messages the system needs
// answered now.
LRESULT Forward(WindowRecord& record, std::uint32_t message, std::uintptr_t wParam,
                std::intptr_t lParam)
{
    return record.proc->WindowProcedure(message, wParam, lParam);
}

// The toolkit handle lives in GWLP_USERDATA; it is 0 while CreateWindowExW runs and for the
// clipboard owner, so those messages get default handling.
LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Desktop& desktop = TheDesktop();
    const WindowHandle window = static_cast<WindowHandle>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // No frame: the whole window is client area, resizable or not, from its creation on.
    if (message == WM_NCCALCSIZE)
        return 0;
    WindowRecord* record = Find(window);
    // Messages for windows not in the book, or whose record names another system window, get the
    // system's handling.
    if (record == nullptr || record->hwnd != hwnd)
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    // A minimized window reports size 0; the region is rebuilt because it follows the client size,
    // and the whole window is invalidated so a paint follows.
    case WM_SIZE: {
        const Point size = LogicalPoint(lParam, record->scale);
        ApplyCorners(*record);
        Enqueue({window, kMsgSize, wParam, wParam == SIZE_MINIMIZED ? 0 : PackPoint(size.x, size.y),
                 TickCount()},
                0);
        if (wParam != SIZE_MINIMIZED)
            InvalidateRect(window, nullptr);
        return 0;
    }
    // Reports the logical screen origin worked out from the window itself rather than from the
    // message's own lParam.
    case WM_MOVE: {
        const Point origin = ScreenOrigin(*record);
        Enqueue({window, kMsgMove, 0, PackPoint(origin.x, origin.y), TickCount()}, 0);
        return 0;
    }
    // The toolkit's focus only ever names Normal windows; a pop-up that gets the system focus
    // hands it straight back to the focused window.
    case WM_SETFOCUS: {
        if (record->kind != WindowKind::Normal) {
            // Pop-ups pass the keyboard on to the window that had it.
            if (const WindowRecord* focused = Find(desktop.focus))
                ::SetFocus(focused->hwnd);
            return 0;
        }
        const WindowHandle previous = desktop.focus;
        if (previous == window)
            return 0;
        desktop.focus = window;
        Forward(*record, kMsgSetFocus, previous, 0);
        return 0;
    }
    // wParam names the window getting the focus and may be foreign or null, giving 0; focus moving
    // to one of our pop-ups is not a loss for the toolkit.
    case WM_KILLFOCUS: {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the message carries the window's handle
        const WindowHandle next = HandleOf(reinterpret_cast<HWND>(wParam));
        const WindowRecord* to = Find(next);
        if (desktop.focus != window || (to != nullptr && to->kind != WindowKind::Normal))
            return 0;
        desktop.focus = 0;
        Forward(*record, kMsgKillFocus, next, 0);
        return 0;
    }
    // A click on a disabled window, such as the owner of a running dialog, activates the dialog
    // through SetFocus and is eaten.
    case WM_MOUSEACTIVATE:
        if (Passive(*record))
            return MA_NOACTIVATE;
        if (!::IsWindowEnabled(hwnd)) {
            SetFocus(window);
            return MA_NOACTIVATEANDEAT;
        }
        return MA_ACTIVATE;
    // Activating a disabled window moves on to its dialog; an active Normal window takes the
    // system focus unless the toolkit's focus is already there.
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !::IsWindowEnabled(hwnd)) {
            SetFocus(window); // to its dialog
            return 0;
        }
        if (LOWORD(wParam) != WA_INACTIVE && !Passive(*record) && desktop.focus != window)
            ::SetFocus(hwnd);
        return 0;
    // The capture is released when the capturing window is disabled, so a disabled window does not
    // keep the mouse.
    case WM_ENABLE:
        if (wParam == FALSE && desktop.capture == window)
            ReleaseCapture();
        Forward(*record, kMsgEnable, wParam != FALSE ? 1 : 0, 0);
        return 0;
    // lParam is 0 only when ShowWindow caused the message, so shows and hides the system makes for
    // owner changes are not forwarded.
    case WM_SHOWWINDOW:
        if (lParam == 0)
            Forward(*record, kMsgShowWindow, wParam != FALSE ? 1 : 0, 0);
        return 0;
    case WM_CLOSE:
        return Forward(*record, kMsgClose, wParam, lParam);
    // The low four bits are the system's own, so they are masked off; only these four commands
    // reach the toolkit, and moving, sizing and the rest get default handling.
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
        case SC_MAXIMIZE:
        case SC_RESTORE:
        case SC_CLOSE:
            return Forward(*record, kMsgSysCommand, wParam, lParam);
        default:
            return ::DefWindowProcW(hwnd, message, wParam, lParam);
        }
    // Shadows let the mouse through and other pop-ups are all client; Normal windows ask the
    // toolkit with the logical screen point, and kHitNowhere counts as client.
    case WM_NCHITTEST: {
        if (record->kind == WindowKind::Shadow)
            return HTTRANSPARENT;
        if (record->kind != WindowKind::Normal)
            return HTCLIENT;
        const Point at = LogicalPoint(lParam, record->scale);
        const LRESULT code = Forward(*record, kMsgNcHitTest, 0, PackPoint(at.x, at.y));
        return code == kHitNowhere ? HTCLIENT : code;
    }
    // Only the client area asks the toolkit; other hit codes take the break and reach
    // DefWindowProc below, which gives the system's sizing cursors.
    case WM_SETCURSOR:
        if (LOWORD(lParam) != HTCLIENT)
            break;
        Forward(*record, kMsgSetCursor, window, lParam);
        return TRUE;
    case WM_GETMINMAXINFO: {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the message carries the structure's address
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        MONITORINFO monitor{sizeof monitor, {}, {}, 0};
        // ptMaxPosition is relative to the monitor, so the work area's offset from the monitor's
        // corner is used.
        if (::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
            // Maximised, a window without a frame covers the work area, not the taskbar.
            info->ptMaxPosition = {monitor.rcWork.left - monitor.rcMonitor.left,
                                   monitor.rcWork.top - monitor.rcMonitor.top};
            info->ptMaxSize = {monitor.rcWork.right - monitor.rcWork.left,
                               monitor.rcWork.bottom - monitor.rcWork.top};
        }
        // Limits apply only once set, converted to device pixels at the window's current scale.
        if (record->minimum.x > 0)
            info->ptMinTrackSize = {ToDevice(record->minimum.x, record->scale),
                                    ToDevice(record->minimum.y, record->scale)};
        if (record->maximum.x > 0)
            info->ptMaxTrackSize = {ToDevice(record->maximum.x, record->scale),
                                    ToDevice(record->maximum.y, record->scale)};
        return 0;
    }
    // The system's suggested rectangle is applied as given; windows with a fixed scale keep their
    // size on a new monitor.
    case WM_DPICHANGED: {
        if (!record->fixedScale) {
            record->scale = ScaleOfDpi(HIWORD(wParam));
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the rectangle's address
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            InvalidateRect(window, nullptr);
        }
        return 0;
    }
    case WM_IME_SETCONTEXT:
        // The composition is drawn in the text box, not in the system's own window.
        return ::DefWindowProcW(hwnd, message, wParam,
                                lParam & ~static_cast<LPARAM>(ISC_SHOWUICOMPOSITIONWINDOW));
    // Returning 0 without default handling keeps the system from starting its own composition
    // window.
    case WM_IME_STARTCOMPOSITION:
        return 0;
    // The string's length is given in bytes and is halved into wchar_t units; the cursor position
    // comes as a count of characters, and a negative answer counts as 0.
    case WM_IME_COMPOSITION: {
        HIMC context = ::ImmGetContext(hwnd);
        if (context != nullptr && (lParam & GCS_COMPSTR) != 0) {
            const LONG bytes = ::ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0);
            std::wstring text(bytes > 0 ? static_cast<std::size_t>(bytes) / sizeof(wchar_t) : 0,
                              L'\0');
            if (bytes > 0)
                ::ImmGetCompositionStringW(context, GCS_COMPSTR, text.data(),
                                           static_cast<DWORD>(bytes));
            const LONG cursor = ::ImmGetCompositionStringW(context, GCS_CURSORPOS, nullptr, 0);
            SetComposition(KeyboardTarget(window), std::move(text),
                           static_cast<std::size_t>(std::max<LONG>(cursor, 0)));
        }
        if (context != nullptr)
            ::ImmReleaseContext(hwnd, context);
        // The composition is cleared first, so the committed characters arrive with no composition
        // showing.
        if ((lParam & GCS_RESULTSTR) != 0) {
            SetComposition(KeyboardTarget(window), std::wstring(), 0);
            // The result arrives as characters.
            return ::DefWindowProcW(hwnd, message, wParam, lParam & GCS_RESULTSTR);
        }
        return 0;
    }
    case WM_IME_ENDCOMPOSITION:
        SetComposition(KeyboardTarget(window), std::wstring(), 0);
        return 0;
    // Nonzero tells the system the background is done; GDI never draws into these windows.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        ::ValidateRect(hwnd, nullptr);
        return 0;
    default:
        break;
    }
    // Input and the toolkit's own messages dispatched by a loop of the system's (a message box,
    // moving the window) still reach the toolkit.
    if (message != WM_TIMER && message != WM_CLOSE && message != WM_SYSCOMMAND &&
        message < WM_USER && !(message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) &&
        !(message >= WM_KEYFIRST && message <= WM_KEYLAST))
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    MSG msg{hwnd, message, wParam, lParam, 0, {}};
    Message translated;
    bool swallow = false;
    if (TranslateQueued(msg, translated, swallow))
        return DispatchMessage(translated);
    if (swallow)
        return 0;
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// Registered once per process; CS_DBLCLKS makes left double clicks arrive as WM_LBUTTONDBLCLK, and
// if registration fails, every creation returns 0.
bool EnsureClass()
{
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = WindowProcedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kIconResource));
        windowClass.lpszClassName = kClassName;
        return ::RegisterClassExW(&windowClass) != 0;
    }();
    return registered;
}

// Raises a window's own windows (its dialogs, pop-ups and tooltips) above it.
void RaiseOwned(WindowHandle window, int depth = 0)
{
    if (depth > 16)
        return;
    std::vector<WindowHandle> owned;
    for (const auto& [handle, other] : TheDesktop().windows) {
        if (other.owner == window && !other.destroying && other.kind != WindowKind::Shadow &&
            ::IsWindowVisible(other.hwnd))
            owned.push_back(handle);
    }
    for (const WindowHandle handle : owned) {
        if (const WindowRecord* record = Find(handle)) {
            ::SetWindowPos(record->hwnd, HWND_TOP, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            RaiseOwned(handle, depth + 1);
        }
    }
}

} // namespace

// Gives common code the shared part of a record, or null for unknown handles.
common::WindowState* common::FindWindowState(WindowHandle window)
{
    return Find(window);
}

// Order matters: the record, the live entry and GWLP_USERDATA all exist before kMsgCreate, so the
// procedure can call back in; -1 from it destroys the window, and a window destroyed during
// creation also returns 0.
WindowHandle CreateNativeWindow(const WindowSpec& spec, WindowProc& proc)
{
    if (!EnsureClass())
        return 0;
    NoteUiThread();
    Desktop& desktop = TheDesktop();
    // Any explicit or forced scale pins the window to it; otherwise the system's dpi picks a scale
    // now and the monitor's dpi updates it later.
    const bool fixedScale = spec.scale > 0 || ForcedScale() > 0;
    double scale = spec.scale > 0 ? spec.scale : DesktopScale();
    // Normal windows get the system menu and the minimize box so minimize and restore work;
    // resizable ones also get a sizing frame, which WM_NCCALCSIZE keeps from taking any space.
    DWORD style = WS_POPUP | WS_CLIPCHILDREN;
    DWORD exStyle = WS_EX_LAYERED;
    HWND owner = nullptr;
    if (const WindowRecord* ownerRecord = Find(spec.owner))
        owner = ownerRecord->hwnd;
    if (spec.kind == WindowKind::Normal) {
        style |= WS_MINIMIZEBOX | WS_SYSMENU;
        if (spec.resizable)
            style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
        // Unowned Normal windows get a taskbar button; owned ones stay off the taskbar.
        if (owner == nullptr)
            exStyle |= WS_EX_APPWINDOW;
    } else {
        // Pop-ups and shadows stay off the taskbar and never activate, and shadows also pass mouse
        // input through.
        exStyle |= WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
        if (spec.kind == WindowKind::Shadow)
            exStyle |= WS_EX_TRANSPARENT;
    }
    // Device sizes are clamped to 1..kMaxBitmapSide so the surface bitmap can always hold the
    // window.
    auto deviceWidth = [&] {
        return std::clamp(ToDevice(spec.rect.Width(), scale), 1, Bitmap::kMaxBitmapSide);
    };
    auto deviceHeight = [&] {
        return std::clamp(ToDevice(spec.rect.Height(), scale), 1, Bitmap::kMaxBitmapSide);
    };
    HWND hwnd = ::CreateWindowExW(exStyle, kClassName, std::wstring(spec.title).c_str(), style,
                                  ToDevice(spec.rect.left, scale), ToDevice(spec.rect.top, scale),
                                  deviceWidth(), deviceHeight(), owner, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) {
        std::fprintf(stderr, "windows: cannot create a window: error %lu\n", ::GetLastError());
        return 0;
    }
    if (!fixedScale) {
        // The monitor it landed on decides.
        const double own = ScaleOfDpi(::GetDpiForWindow(hwnd));
        if (own != scale) {
            scale = own;
            ::SetWindowPos(hwnd, nullptr, ToDevice(spec.rect.left, scale),
                           ToDevice(spec.rect.top, scale), deviceWidth(), deviceHeight(),
                           SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    const WindowHandle handle = desktop.nextHandle++;
    WindowRecord& record = desktop.windows[handle];
    record.hwnd = hwnd;
    record.scale = scale;
    record.fixedScale = fixedScale;
    record.proc = &proc;
    record.owner = spec.owner;
    record.kind = spec.kind;
    {
        std::lock_guard guard(desktop.lock);
        desktop.live[handle] = hwnd;
    }
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(handle));
    // Called directly rather than queued, so the procedure can refuse creation before the handle
    // is returned.
    if (proc.WindowProcedure(kMsgCreate, handle, 0) == -1) {
        DestroyWindow(handle);
        return 0;
    }
    // The procedure may have destroyed the window while handling create.
    if (!IsWindow(handle))
        return 0;
    // The first size message goes straight to the procedure, since WM_SIZE during CreateWindowExW
    // met a zero handle and reached no record.
    const Point size = ClientSize(record);
    proc.WindowProcedure(kMsgSize, kSizeRestored, PackPoint(size.x, size.y));
    return handle;
}

// `destroying` keeps HandleOf from mapping the window while kMsgDestroy runs; its queued messages
// are dropped, and WindowDestroyed comes last, through a saved pointer, after the record is gone.
void DestroyWindow(WindowHandle window)
{
    Desktop& desktop = TheDesktop();
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    // Owned windows go first, as their owner's lifetime bounds theirs.
    for (const WindowHandle handle : desktop.Owned(window))
        DestroyWindow(handle);
    // Destroying owned windows runs their procedures, which may already have destroyed this one.
    record = Find(window);
    if (record == nullptr)
        return;
    record->destroying = true;
    if (desktop.capture == window)
        ReleaseCapture();
    if (desktop.focus == window)
        desktop.focus = 0;
    WindowProc* proc = record->proc;
    proc->WindowProcedure(kMsgDestroy, 0, 0);
    {
        std::lock_guard guard(desktop.lock);
        desktop.live.erase(window);
    }
    std::erase_if(desktop.pending, [window](const Message& m) { return m.window == window; });
    const auto node = desktop.windows.find(window);
    ReleaseSurface(node->second);
    ::DestroyWindow(node->second.hwnd);
    desktop.windows.erase(node);
    proc->WindowDestroyed(window);
}

bool IsWindow(WindowHandle window)
{
    return Find(window) != nullptr;
}

// TOVANEL_SCALE wins; otherwise the scale follows the system dpi.
double DesktopScale()
{
    if (const double forced = ForcedScale(); forced > 0)
        return forced;
    return ScaleOfDpi(::GetDpiForSystem());
}

// Passive windows are shown without activation; the whole window is invalidated so a paint
// follows. Activating gives it the focus, and otherwise a Normal window raises its own windows so
// dialogs stay above it.
void ShowWindow(WindowHandle window, bool show, bool activate)
{
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    if (!show) {
        ::ShowWindow(record->hwnd, SW_HIDE);
        return;
    }
    const bool passive = Passive(*record);
    ::ShowWindow(record->hwnd, activate && !passive ? SW_SHOW : SW_SHOWNOACTIVATE);
    // Showing sends messages that can reach the toolkit's procedure, which may destroy the window.
    record = Find(window);
    if (record == nullptr)
        return;
    InvalidateRect(window, nullptr);
    if (activate && !passive)
        SetFocus(window);
    else if (record->kind == WindowKind::Normal)
        RaiseOwned(window);
}

bool IsWindowVisible(WindowHandle window)
{
    const WindowRecord* record = Find(window);
    return record != nullptr && ::IsWindowVisible(record->hwnd);
}

void SetWindowTitle(WindowHandle window, std::wstring_view title)
{
    if (const WindowRecord* record = Find(window))
        ::SetWindowTextW(record->hwnd, std::wstring(title).c_str());
}

std::wstring GetWindowTitle(WindowHandle window)
{
    const WindowRecord* record = Find(window);
    if (record == nullptr)
        return {};
    // One extra unit for the terminator; the string is then cut to the count GetWindowTextW really
    // copied.
    std::wstring title(static_cast<std::size_t>(::GetWindowTextLengthW(record->hwnd)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(
        ::GetWindowTextW(record->hwnd, title.data(), static_cast<int>(title.size()))));
    return title;
}

// Builds an icon from a premultiplied bitmap: the colour section takes straight alpha, and the
// icon copies both bitmaps, so they are deleted right after.
void SetWindowIcon(WindowHandle window, const Bitmap& icon)
{
    const WindowRecord* record = Find(window);
    if (record == nullptr || icon.Width() <= 0 || icon.Height() <= 0)
        return;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = icon.Width();
    header.bV5Height = -icon.Height();
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP colour = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                        DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (colour == nullptr)
        return;
    // Icons take straight alpha.
    const std::uint8_t* from = icon.Pixels();
    auto* to = static_cast<std::uint8_t*>(bits);
    const std::size_t count = static_cast<std::size_t>(icon.Width()) * icon.Height();
    for (std::size_t i = 0; i < count; ++i) {
        // Undoes premultiplication: B=64 at A=128 becomes 64 * 255 / 128 = 127, with results
        // capped at 255 and colour zeroed where alpha is 0.
        const std::uint32_t alpha = from[i * 4 + 3];
        for (int c = 0; c < 3; ++c)
            to[i * 4 + c] = static_cast<std::uint8_t>(
                alpha == 0 ? 0 : std::min<std::uint32_t>(255, from[i * 4 + c] * 255u / alpha));
        to[i * 4 + 3] = static_cast<std::uint8_t>(alpha);
    }
    HBITMAP mask = ::CreateBitmap(icon.Width(), icon.Height(), 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON handle = ::CreateIconIndirect(&info);
    ::DeleteObject(mask);
    ::DeleteObject(colour);
    if (handle == nullptr)
        return;
    // The window keeps the icon for its life; the one it had before goes.
    // NOLINTBEGIN(performance-no-int-to-ptr): the answer is the icon the window had
    HICON big = reinterpret_cast<HICON>(
        ::SendMessageW(record->hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(handle)));
    HICON small = reinterpret_cast<HICON>(
        ::SendMessageW(record->hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(handle)));
    // NOLINTEND(performance-no-int-to-ptr)
    if (big != nullptr)
        ::DestroyIcon(big);
    // After an earlier call both slots hold the same icon, so it is destroyed only once.
    if (small != nullptr && small != big)
        ::DestroyIcon(small);
}

// Client rectangle in logical screen coordinates; with no frame this is the whole window.
Rect GetWindowRect(WindowHandle window)
{
    const WindowRecord* record = Find(window);
    if (record == nullptr)
        return {};
    const Point origin = ScreenOrigin(*record);
    const Point size = ClientSize(*record);
    return {origin.x, origin.y, origin.x + size.x, origin.y + size.y};
}

// Converted at the window's current scale; WM_MOVE then reports the new origin.
void MoveWindow(WindowHandle window, int x, int y)
{
    if (const WindowRecord* record = Find(window))
        ::SetWindowPos(record->hwnd, nullptr, ToDevice(x, record->scale),
                       ToDevice(y, record->scale), 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Clamped as at creation; WM_SIZE then reports the new size and invalidates the window.
void ResizeWindow(WindowHandle window, int width, int height)
{
    if (const WindowRecord* record = Find(window))
        ::SetWindowPos(record->hwnd, nullptr, 0, 0,
                       std::clamp(ToDevice(width, record->scale), 1, Bitmap::kMaxBitmapSide),
                       std::clamp(ToDevice(height, record->scale), 1, Bitmap::kMaxBitmapSide),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// At least 1 in each direction; the window is not resized now, and the limit applies from the next
// WM_GETMINMAXINFO.
void SetMinimumSize(WindowHandle window, int width, int height)
{
    if (WindowRecord* record = Find(window))
        record->minimum = {std::max(width, 1), std::max(height, 1)};
}

void SetMaximumSize(WindowHandle window, int width, int height)
{
    if (WindowRecord* record = Find(window))
        record->maximum = {std::max(width, 1), std::max(height, 1)};
}

bool DesktopComposites()
{
    return true; // layered windows show their alpha
}

// Places `window` directly below `sibling`; SWP_NOOWNERZORDER leaves owned and owner windows where
// they are.
void StackBelow(WindowHandle window, WindowHandle sibling)
{
    const WindowRecord* below = Find(window);
    const WindowRecord* above = Find(sibling);
    if (below == nullptr || above == nullptr)
        return;
    ::SetWindowPos(below->hwnd, above->hwnd, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

// Negatives become 0, which ApplyCorners treats as square corners.
void SetWindowRoundCorners(WindowHandle window, int ellipseWidth, int ellipseHeight)
{
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    record->corners = {std::max(ellipseWidth, 0), std::max(ellipseHeight, 0)};
    ApplyCorners(*record);
}

// Takes effect at once if a surface exists; otherwise UpdateLayered does nothing and the next
// Present applies it.
void SetWindowOpacity(WindowHandle window, std::uint8_t opacity)
{
    WindowRecord* record = Find(window);
    if (record == nullptr || record->opacity == opacity)
        return;
    record->opacity = opacity;
    UpdateLayered(*record, nullptr);
}

void MinimizeWindow(WindowHandle window)
{
    if (const WindowRecord* record = Find(window))
        ::ShowWindow(record->hwnd, SW_MINIMIZE);
}

void MaximizeWindow(WindowHandle window)
{
    if (const WindowRecord* record = Find(window))
        ::ShowWindow(record->hwnd, SW_MAXIMIZE);
}

void RestoreWindow(WindowHandle window)
{
    if (const WindowRecord* record = Find(window))
        ::ShowWindow(record->hwnd, SW_RESTORE);
}

bool IsMinimized(WindowHandle window)
{
    const WindowRecord* record = Find(window);
    return record != nullptr && ::IsIconic(record->hwnd);
}

bool IsMaximized(WindowHandle window)
{
    const WindowRecord* record = Find(window);
    return record != nullptr && ::IsZoomed(record->hwnd);
}

// Uses the window's nearest monitor, or the primary one when the handle is unknown; if the monitor
// cannot be read it gives a fixed 1024 by 768.
Rect GetWorkArea(WindowHandle window)
{
    const WindowRecord* record = Find(window);
    HMONITOR monitor = record != nullptr
                           ? ::MonitorFromWindow(record->hwnd, MONITOR_DEFAULTTONEAREST)
                           : ::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{sizeof info, {}, {}, 0};
    if (!::GetMonitorInfoW(monitor, &info))
        return {0, 0, 1024, 768};
    const double scale = GetWindowScale(window);
    return {ToLogical(info.rcWork.left, scale), ToLogical(info.rcWork.top, scale),
            ToLogical(info.rcWork.right, scale), ToLogical(info.rcWork.bottom, scale)};
}

void EnableWindow(WindowHandle window, bool enable)
{
    if (const WindowRecord* record = Find(window))
        ::EnableWindow(record->hwnd, enable ? TRUE : FALSE);
}

bool IsWindowEnabled(WindowHandle window)
{
    const WindowRecord* record = Find(window);
    return record != nullptr && ::IsWindowEnabled(record->hwnd);
}

// ActivationTarget can swap a disabled owner for its dialog; only Normal windows take the focus,
// and the record is found again because the system focus change runs the procedures through
// WM_SETFOCUS and WM_KILLFOCUS.
void SetFocus(WindowHandle window)
{
    Desktop& desktop = TheDesktop();
    const WindowHandle asked = window;
    window = ActivationTarget(window);
    WindowRecord* record = Find(window);
    if (record == nullptr || record->kind != WindowKind::Normal)
        return;
    const bool visible = ::IsWindowVisible(record->hwnd) != FALSE;
    if (desktop.focus == window) {
        // Asked for its disabled owner: the dialog that has the focus comes to the top again.
        if (asked != window && visible) {
            ::SetForegroundWindow(record->hwnd);
            ::BringWindowToTop(record->hwnd);
            RaiseOwned(window);
        }
        return;
    }
    if (visible) {
        ::SetForegroundWindow(record->hwnd);
        ::BringWindowToTop(record->hwnd);
    }
    ::SetFocus(record->hwnd);
    record = Find(window);
    if (record == nullptr)
        return;
    if (desktop.focus != window) {
        // The system keeps the keyboard from a window it doesn't show; the toolkit's focus
        // moves all the same, as it does elsewhere.
        const WindowHandle previous = desktop.focus;
        desktop.focus = window;
        if (WindowRecord* before = Find(previous))
            Forward(*before, kMsgKillFocus, window, 0);
        if (WindowRecord* now = Find(window))
            Forward(*now, kMsgSetFocus, previous, 0);
    }
    if (visible)
        RaiseOwned(window);
}

WindowHandle GetFocus()
{
    return TheDesktop().focus;
}

void SetWindowModal(WindowHandle)
{
    // An owned window stays above its owner, which is disabled while it runs: that is modal.
}

// Changes both Passive and the system's WS_EX_NOACTIVATE, so clicks and ShowWindow stop activating
// the window.
void SetWindowNoActivate(WindowHandle window, bool noActivate)
{
    WindowRecord* record = Find(window);
    if (record == nullptr || record->noActivate == noActivate)
        return;
    record->noActivate = noActivate;
    const LONG_PTR style = ::GetWindowLongPtrW(record->hwnd, GWL_EXSTYLE);
    ::SetWindowLongPtrW(record->hwnd, GWL_EXSTYLE,
                        noActivate ? (style | WS_EX_NOACTIVATE) : (style & ~WS_EX_NOACTIVATE));
}

// The toolkit's capture is recorded before the system's, and simulated mouse input follows the
// toolkit's record.
void SetCapture(WindowHandle window)
{
    const WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    TheDesktop().capture = window;
    ::SetCapture(record->hwnd);
}

// Does nothing unless the toolkit holds a capture, so a system capture taken some other way is
// left in place.
void ReleaseCapture()
{
    Desktop& desktop = TheDesktop();
    if (desktop.capture == 0)
        return;
    desktop.capture = 0;
    ::ReleaseCapture();
}

WindowHandle GetCapture()
{
    return TheDesktop().capture;
}

// The cursor is stored even when the system ignores the change; WM_SETCURSOR in the client area
// calls the procedure, which normally sets it again.
void SetCursor(Cursor cursor)
{
    TheDesktop().cursor = cursor;
    LPSTR id = IDC_ARROW;
    switch (cursor) {
    case Cursor::Arrow:
        id = IDC_ARROW;
        break;
    case Cursor::Hand:
        id = IDC_HAND;
        break;
    case Cursor::IBeam:
        id = IDC_IBEAM;
        break;
    case Cursor::Wait:
        id = IDC_WAIT;
        break;
    case Cursor::SizeWE:
        id = IDC_SIZEWE;
        break;
    case Cursor::SizeNS:
        id = IDC_SIZENS;
        break;
    case Cursor::SizeAll:
        id = IDC_SIZEALL;
        break;
    }
    // The system's cursors by number, which IDC_* give in the narrow form.
    ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(reinterpret_cast<ULONG_PTR>(id))));
}

Cursor GetCursor()
{
    return TheDesktop().cursor;
}

// Only Shift, Control and Alt are known, taken from the input message being handled, so simulated
// keys count; every other key reads as up.
bool IsKeyDown(std::uintptr_t virtualKey)
{
    const std::uint16_t mods = TheDesktop().dispatchMods;
    switch (virtualKey) {
    case kVkShift:
        return (mods & kModShift) != 0;
    case kVkControl:
        return (mods & kModControl) != 0;
    case kVkMenu:
        return (mods & kModAlt) != 0;
    default:
        return false;
    }
}

// Arms both the leave message and one hover, at least 1 ms away; the hover fires once and
// TrackMouse must be called again.
void TrackMouse(WindowHandle window, std::uint32_t hoverMs)
{
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    record->trackLeave = true;
    record->hoverMs = std::max<std::uint32_t>(hoverMs, 1);
    record->hoverDue = Now() + record->hoverMs;
}

// Clipped to the client area and merged into the record's invalid area, which TakePaint later
// turns into a paint; a null rect means the whole window.
void InvalidateRect(WindowHandle window, const Rect* rect)
{
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    const Point size = ClientSize(*record);
    const Rect whole{0, 0, size.x, size.y};
    const Rect area = rect == nullptr ? whole : Intersect(*rect, whole);
    record->invalid = Union(record->invalid, area);
}

// Copies one area of a device-sized premultiplied image into the surface and updates only that
// part on screen.
void Present(WindowHandle window, const Bitmap& image, const Rect& area)
{
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    RECT client{};
    ::GetClientRect(record->hwnd, &client);
    if (client.right <= 0 || client.bottom <= 0 ||
        !EnsureSurface(*record, client.right, client.bottom))
        return;
    const double scale = record->scale;
    // Logical area to device pixels, rounded outward: at scale 1.5, {1,1,3,3} becomes {1,1,5,5}.
    const Rect device{static_cast<int>(std::floor(area.left * scale)),
                      static_cast<int>(std::floor(area.top * scale)),
                      static_cast<int>(std::ceil(area.right * scale)),
                      static_cast<int>(std::ceil(area.bottom * scale))};
    // Clipped to both the image and the surface, so a stale or smaller image never reads or writes
    // out of bounds.
    const Rect target = Intersect(Intersect(device, {0, 0, image.Width(), image.Height()}),
                                  {0, 0, record->dibWidth, record->dibHeight});
    if (target.IsEmpty())
        return;
    // The bitmap's bytes are what a 32-bit top-down DIB holds: B, G, R, A, premultiplied.
    const std::size_t bytes = static_cast<std::size_t>(target.Width()) * 4;
    for (int y = target.top; y < target.bottom; ++y) {
        const std::uint8_t* from =
            image.Pixels() + (static_cast<std::ptrdiff_t>(y) * image.Width() + target.left) * 4;
        std::uint8_t* to =
            record->bits + (static_cast<std::ptrdiff_t>(y) * record->dibWidth + target.left) * 4;
        std::copy(from, from + bytes, to);
    }
    ::GdiFlush();
    const RECT dirty{target.left, target.top, target.right, target.bottom};
    UpdateLayered(*record, &dirty);
}

// Intervals below USER_TIMER_MINIMUM are raised to it; restarting an id replaces its timer, and
// the set holds each id once.
bool SetTimer(WindowHandle window, std::uintptr_t id, std::uint32_t intervalMs)
{
    WindowRecord* record = Find(window);
    if (record == nullptr ||
        ::SetTimer(record->hwnd, id, std::max<UINT>(intervalMs, USER_TIMER_MINIMUM), nullptr) == 0)
        return false;
    record->timers.insert(id);
    return true;
}

bool KillTimer(WindowHandle window, std::uintptr_t id)
{
    WindowRecord* record = Find(window);
    if (record == nullptr)
        return false;
    // The system takes a tick already queued for it out of the queue.
    ::KillTimer(record->hwnd, id);
    // Ticks already translated into `pending` are dropped as well; the return value says whether
    // the id was set.
    std::erase_if(TheDesktop().pending, [&](const Message& m) {
        return m.window == window && m.message == kMsgTimer && m.wParam == id;
    });
    return record->timers.erase(id) != 0;
}

// Callable from any thread, so only the locked state is read; window 0 posts a thread message,
// queued in `early` until a UI thread is known, and unknown or destroyed windows give false.
bool PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                 std::intptr_t lParam)
{
    Desktop& desktop = TheDesktop();
    std::lock_guard guard(desktop.lock);
    if (window == 0) {
        if (desktop.uiThread == 0) {
            desktop.early.push_back({0, message, wParam, lParam, TickCount()});
            return true;
        }
        return ::PostThreadMessageW(desktop.uiThread, message, wParam, lParam) != FALSE;
    }
    const auto it = desktop.live.find(window);
    if (it == desktop.live.end())
        return false;
    return ::PostMessageW(it->second, message, wParam, lParam) != FALSE;
}

// From the UI thread, or before one is known, the quit goes to the calling thread; otherwise
// WM_QUIT is posted to the UI thread, where TakeNative turns it into kMsgQuit.
void PostQuitMessage(int exitCode)
{
    Desktop& desktop = TheDesktop();
    DWORD uiThread = 0;
    {
        std::lock_guard guard(desktop.lock);
        uiThread = desktop.uiThread;
    }
    if (uiThread == 0 || uiThread == ::GetCurrentThreadId())
        ::PostQuitMessage(exitCode);
    else
        ::PostThreadMessageW(uiThread, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

void SetDisplayLostHandler(std::function<void()> handler)
{
    // The system's desktop doesn't go away under a running program.
    TheDesktop().onDisplayLost = std::move(handler);
}

bool IsDisplayLost()
{
    return false;
}

// Blocks until something arrives; false only for quit.
bool GetMessage(Message& message)
{
    NextMessage(message, true);
    return message.message != kMsgQuit;
}

// Never blocks; false when nothing is ready.
bool PeekMessage(Message& message)
{
    return NextMessage(message, false);
}

// Unknown windows give 0; ticks of a timer killed after they were queued go nowhere.
std::intptr_t DispatchMessage(const Message& message)
{
    WindowRecord* record = Find(message.window);
    if (record == nullptr)
        return 0;
    if (message.message == kMsgTimer && record->timers.count(message.wParam) == 0)
        return 0;
    WindowProc* proc = record->proc;
    const std::intptr_t result =
        proc->WindowProcedure(message.message, message.wParam, message.lParam);
    // A window that ignores a paint must not be asked again and again.
    if (message.message == kMsgPaint) {
        // The procedure may have destroyed the window while painting.
        if (WindowRecord* still = Find(message.window))
            still->invalid = {};
    }
    return result;
}

namespace {

// The clipboard wants a window of ours to own what we put there.
HWND ClipboardOwner()
{
    Desktop& desktop = TheDesktop();
    if (desktop.clipboardOwner == nullptr && EnsureClass())
        desktop.clipboardOwner =
            ::CreateWindowExW(0, kClassName, L"clipboard", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
    return desktop.clipboardOwner;
}

// Another program may hold the clipboard for a moment.
bool OpenTheClipboard(HWND owner)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (::OpenClipboard(owner))
            return true;
        ::Sleep(10);
    }
    return false;
}

} // namespace

void SetClipboardText(std::wstring_view text)
{
    HWND owner = ClipboardOwner();
    if (owner == nullptr || !OpenTheClipboard(owner))
        return;
    ::EmptyClipboard();
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (memory != nullptr) {
        auto* to = static_cast<wchar_t*>(::GlobalLock(memory));
        std::copy(text.begin(), text.end(), to);
        to[text.size()] = L'\0';
        ::GlobalUnlock(memory);
        if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr)
            ::GlobalFree(memory);
    }
    ::CloseClipboard();
}

std::wstring GetClipboardText()
{
    if (!::IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenTheClipboard(ClipboardOwner()))
        return {};
    std::wstring text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        const auto* from = static_cast<const wchar_t*>(::GlobalLock(data));
        if (from != nullptr) {
            // Reads up to the first terminator or the end of the block, whichever comes first.
            const std::size_t limit = ::GlobalSize(data) / sizeof(wchar_t);
            text.assign(from, std::find(from, from + limit, L'\0'));
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

// Puts the IME composition window at the caret's top left, and tells the candidate window to keep
// out of the caret rectangle.
void SetTextInputRect(WindowHandle window, const Rect& caret)
{
    const WindowRecord* record = Find(window);
    if (record == nullptr)
        return;
    HIMC context = ::ImmGetContext(record->hwnd);
    if (context == nullptr)
        return;
    const double scale = record->scale;
    const POINT at{ToDevice(caret.left, scale), ToDevice(caret.top, scale)};
    COMPOSITIONFORM composition{CFS_POINT, at, {}};
    ::ImmSetCompositionWindow(context, &composition);
    // The candidates go below the caret, never over it.
    CANDIDATEFORM candidates{
        0,
        CFS_EXCLUDE,
        at,
        {at.x, at.y, ToDevice(caret.right, scale) + 1, ToDevice(caret.bottom, scale)}};
    ::ImmSetCandidateWindow(context, &candidates);
    ::ImmReleaseContext(record->hwnd, context);
}

// Falls back to writing caption and text to stderr when the desktop shows no windows or the box
// cannot be shown.
void ShowMessageBox(WindowHandle owner, std::wstring_view text, std::wstring_view caption,
                    MessageBoxIcon icon)
{
    UINT flags = MB_OK | MB_ICONINFORMATION;
    if (icon == MessageBoxIcon::Warning)
        flags = MB_OK | MB_ICONWARNING;
    else if (icon == MessageBoxIcon::Error)
        flags = MB_OK | MB_ICONERROR;
    const WindowRecord* record = Find(owner);
    if (DesktopShowsWindows() &&
        ::MessageBoxW(record == nullptr ? nullptr : record->hwnd, std::wstring(text).c_str(),
                      std::wstring(caption).c_str(), flags) != 0)
        return;
    std::fwprintf(stderr, L"%.*ls: %.*ls\n", static_cast<int>(caption.size()), caption.data(),
                  static_cast<int>(text.size()), text.data());
}

namespace {

// The token goes to the calling thread's queue, so the entry is taken by the message loop running
// on that thread.
void Simulate(Simulated input)
{
    NoteUiThread();
    TheDesktop().simulated.push_back(std::move(input));
    ::PostThreadMessageW(::GetCurrentThreadId(), SimulatedToken(), 0, 0);
}

} // namespace

void SimulateMouseMove(WindowHandle window, int x, int y)
{
    Simulated input;
    input.kind = Simulated::Kind::MouseMove;
    input.window = window;
    input.x = x;
    input.y = y;
    Simulate(std::move(input));
}

void SimulateMouseButton(WindowHandle window, int x, int y, bool right, bool down, int clicks)
{
    Simulated input;
    input.kind = Simulated::Kind::MouseButton;
    input.window = window;
    input.x = x;
    input.y = y;
    input.right = right;
    input.down = down;
    // A click count below 1 counts as a single click.
    input.clicks = std::max(clicks, 1);
    Simulate(std::move(input));
}

void SimulateMouseWheel(WindowHandle window, int notches)
{
    Simulated input;
    input.kind = Simulated::Kind::Wheel;
    input.window = window;
    // The notch count keeps its sign; zero is dropped when it is translated.
    input.clicks = notches;
    Simulate(std::move(input));
}

void SimulateKey(WindowHandle window, std::uintptr_t virtualKey, bool down, bool shift, bool alt,
                 bool control)
{
    Simulated input;
    input.kind = Simulated::Kind::Key;
    input.window = window;
    input.key = virtualKey;
    input.down = down;
    // Only a Key input sets the modifiers that later simulated mouse input carries.
    input.modifiers = static_cast<std::uint16_t>((shift ? kModShift : 0) | (alt ? kModAlt : 0) |
                                                 (control ? kModControl : 0));
    Simulate(std::move(input));
}

void SimulateText(WindowHandle window, std::wstring_view text)
{
    Simulated input;
    input.kind = Simulated::Kind::Text;
    input.window = window;
    input.text = text;
    Simulate(std::move(input));
}

void SimulateComposition(WindowHandle window, std::wstring_view text, std::size_t cursor)
{
    Simulated input;
    input.kind = Simulated::Kind::Composition;
    input.window = window;
    input.text = text;
    // The cursor is clamped here and again after control characters are stripped.
    input.cursor = std::min(cursor, text.size());
    Simulate(std::move(input));
}

void SimulateLeave(WindowHandle window)
{
    Simulated input;
    input.kind = Simulated::Kind::Leave;
    input.window = window;
    Simulate(std::move(input));
}

} // namespace platform
