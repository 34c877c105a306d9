#pragma once

#include "platform/Bitmap.h"
#include "platform/Geometry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Native top-level windows and the message loop of the thread that owns them (the UI thread,
// the one that created the first window). Positions and sizes are logical pixels: a window
// with a scale factor of 2 has twice as many device pixels each way, and its mouse positions
// are divided by 2 before they arrive here. Messages keep the customary numbers and parameter
// packing, so that window code reads as window code does elsewhere; what the desktop delivers
// is translated into them here, and nothing above this layer sees the desktop's own events.
//
// Everything here runs on the UI thread, except PostMessage, which any thread may call.
namespace platform {

// 0 is no window; handles are not reused within a run.
using WindowHandle = std::uint32_t;

enum MessageId : std::uint32_t {
    kMsgCreate = 0x0001,
    kMsgDestroy = 0x0002,
    kMsgMove = 0x0003,
    kMsgSize = 0x0005, // wParam kSize*, lParam the client size (PackPoint)
    kMsgSetFocus = 0x0007,
    kMsgKillFocus = 0x0008,
    kMsgEnable = 0x000A, // wParam: 1 enabled, 0 disabled (sent as it happens)
    kMsgPaint = 0x000F,
    kMsgClose = 0x0010,      // wParam: the result for a modal loop
    kMsgShowWindow = 0x0018, // wParam: 1 shown, 0 hidden (sent as it happens)
    kMsgQuit = 0x0012,       // wParam: the exit code
    kMsgSetCursor = 0x0020,
    kMsgGetMinMaxInfo = 0x0024, // lParam: MinMaxInfo*
    kMsgContextMenu = 0x007B,   // lParam: screen position
    kMsgNcHitTest = 0x0084,     // lParam: screen position; result a kHit* code
    kMsgKeyDown = 0x0100,       // wParam: virtual key
    kMsgKeyUp = 0x0101,
    kMsgChar = 0x0102, // wParam: one character (a code point)
    kMsgSysKeyDown = 0x0104,
    kMsgImeComposition = 0x010F, // the window's composition text changed: GetCompositionText
    kMsgSysKeyUp = 0x0105,
    kMsgSysChar = 0x0106,
    kMsgSysCommand = 0x0112, // wParam kSc*
    kMsgTimer = 0x0113,      // wParam: the timer id
    kMsgMouseMove = 0x0200,  // wParam kMk* key state, lParam client position
    kMsgLButtonDown = 0x0201,
    kMsgLButtonUp = 0x0202,
    kMsgLButtonDblClk = 0x0203,
    kMsgRButtonDown = 0x0204,
    kMsgRButtonUp = 0x0205,
    kMsgMouseWheel = 0x020A, // wParam high word: signed delta (120 a notch, > 0 away from the user)
    kMsgMouseHover = 0x02A1,
    kMsgMouseLeave = 0x02A3,
    kMsgApp = 0x8000,
};

enum SizeKind : std::uintptr_t { kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2 };
enum SysCommand : std::uintptr_t {
    kScMinimize = 0xF020,
    kScMaximize = 0xF030,
    kScClose = 0xF060,
    kScRestore = 0xF120,
};
enum HitCode : std::intptr_t {
    kHitNowhere = 0,
    kHitClient = 1,
    kHitCaption = 2,
    kHitLeft = 10,
    kHitRight = 11,
    kHitTop = 12,
    kHitTopLeft = 13,
    kHitTopRight = 14,
    kHitBottom = 15,
    kHitBottomLeft = 16,
    kHitBottomRight = 17,
};
// Key state bits of mouse messages.
enum KeyStateBits : std::uintptr_t {
    kMkLButton = 0x01,
    kMkRButton = 0x02,
    kMkShift = 0x04,
    kMkControl = 0x08
};

// Virtual keys: letters and digits are their upper-case ASCII codes.
enum VirtualKey : std::uintptr_t {
    kVkBack = 0x08,
    kVkTab = 0x09,
    kVkReturn = 0x0D,
    kVkShift = 0x10,
    kVkControl = 0x11,
    kVkMenu = 0x12, // Alt
    kVkEscape = 0x1B,
    kVkSpace = 0x20,
    kVkPrior = 0x21,
    kVkNext = 0x22,
    kVkEnd = 0x23,
    kVkHome = 0x24,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkInsert = 0x2D,
    kVkDelete = 0x2E,
    kVkF1 = 0x70,
    kVkF4 = 0x73,
};

inline std::intptr_t PackPoint(int x, int y)
{
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                      static_cast<std::uint32_t>(x & 0xFFFF));
}
inline Point UnpackPoint(std::intptr_t value)
{
    return {static_cast<std::int16_t>(value & 0xFFFF),
            static_cast<std::int16_t>((value >> 16) & 0xFFFF)};
}

struct MinMaxInfo {
    Point maxPosition;
    Point maxSize;
    Point minTrackSize;
    Point maxTrackSize;
};

struct Message {
    WindowHandle window = 0;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::uint32_t time = 0;      // TickCount() when it was queued
    std::uint16_t modifiers = 0; // of the keyboard when input was translated (see IsKeyDown)
};

// What a window's messages go to. The object outlives its window: WindowDestroyed is the
// last call it gets for it.
class WindowProc {
public:
    virtual std::intptr_t WindowProcedure(std::uint32_t message, std::uintptr_t wParam,
                                          std::intptr_t lParam) = 0;
    virtual void WindowDestroyed(WindowHandle window) = 0;

protected:
    ~WindowProc() = default;
};

enum class WindowKind {
    Normal,  // a borderless top-level window with a taskbar entry
    Tooltip, // a borderless pop-up: no taskbar entry, never takes the focus
    Shadow,  // as a tooltip, and the mouse goes through it to what lies below
};

struct WindowSpec {
    std::wstring title;
    Rect rect;        // screen position and client size, in logical pixels
    double scale = 0; // device pixels per logical pixel; 0: the desktop's
    WindowHandle owner = 0;
    WindowKind kind = WindowKind::Normal;
    bool resizable = true;
};

// Creates the window hidden and sends it kMsgCreate with its handle as wParam, then kMsgSize;
// a result of -1 from kMsgCreate destroys it again. 0 on failure.
WindowHandle CreateNativeWindow(const WindowSpec& spec, WindowProc& proc);
void DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);
// The usual handling of a message nobody took: close destroys, the system commands do what
// they say, hit-testing answers client.
std::intptr_t DefWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam);

// The desktop's scale factor: TOVANEL_SCALE when set, else GDK_SCALE, else the display's dots
// per inch over 96 in steps of a quarter (1 near 96).
double DesktopScale();
double GetWindowScale(WindowHandle window);

void ShowWindow(WindowHandle window, bool show, bool activate);
bool IsWindowVisible(WindowHandle window);
void SetWindowTitle(WindowHandle window, std::wstring_view title);
std::wstring GetWindowTitle(WindowHandle window);
void SetWindowIcon(WindowHandle window, const Bitmap& icon);
// Screen rectangle of the client area (the windows have no frame of their own).
Rect GetWindowRect(WindowHandle window);
void MoveWindow(WindowHandle window, int x, int y);
void ResizeWindow(WindowHandle window, int width, int height);
void SetMinimumSize(WindowHandle window, int width, int height);
void SetMaximumSize(WindowHandle window, int width, int height);
void MinimizeWindow(WindowHandle window);
void MaximizeWindow(WindowHandle window);
void RestoreWindow(WindowHandle window);
bool IsMinimized(WindowHandle window);
bool IsMaximized(WindowHandle window);
// The usable area of the display the window is on (of the first display for 0).
Rect GetWorkArea(WindowHandle window);
WindowHandle GetOwner(WindowHandle window);
// A disabled window gets no mouse or keyboard input.
void EnableWindow(WindowHandle window, bool enable);
bool IsWindowEnabled(WindowHandle window);
// Gives the window the keyboard focus and brings it to the top, its own windows (dialogs,
// pop-ups) still above it. A disabled window with an enabled dialog of its own on screen
// passes this to the dialog, which then comes to the top again instead.
void SetFocus(WindowHandle window);
WindowHandle GetFocus();
// Marks a dialog as modal for its owner, for the window manager: call it before showing.
void SetWindowModal(WindowHandle window);
// The window is not activated when shown or clicked, and the desktop never gives it the focus
// (SetFocus still may).
void SetWindowNoActivate(WindowHandle window, bool noActivate);
// Whether windows here can show the alpha of their pixels: a compositing manager runs.
bool DesktopComposites();
// Puts `window` right below `sibling` in the stacking order, where the desktop lets us.
void StackBelow(WindowHandle window, WindowHandle sibling);

// Cuts the window's corners round (ellipses of that size; 0 restores the rectangle), where the
// desktop has window shapes.
void SetWindowRoundCorners(WindowHandle window, int ellipseWidth, int ellipseHeight);
// Whole-window opacity, where the desktop composites; ignored elsewhere.
void SetWindowOpacity(WindowHandle window, std::uint8_t opacity);

// Mouse input goes to the capturing window, wherever the pointer is.
void SetCapture(WindowHandle window);
void ReleaseCapture();
WindowHandle GetCapture();
// The pointer's position in the window's client coordinates, as the last mouse input there
// put it; {-1, -1} once it left.
Point GetCursorPos(WindowHandle window);
enum class Cursor { Arrow, Hand, IBeam, Wait, SizeWE, SizeNS, SizeAll };
void SetCursor(Cursor cursor);
// The shape SetCursor asked for last (Arrow before any), whether or not the desktop has it.
Cursor GetCursor();
// Whether Shift, Control or Alt (kVkShift, kVkControl, kVkMenu) was down when the input
// message taken last from the queue happened (not now: later keys may be queued already).
bool IsKeyDown(std::uintptr_t virtualKey);
// One kMsgMouseHover after the pointer rested `hoverMs` in the window, one kMsgMouseLeave when
// it leaves; each ends the tracking it answers.
void TrackMouse(WindowHandle window, std::uint32_t hoverMs);

// Painting. Invalid areas collect into one rectangle per window; kMsgPaint is sent when the
// queue has nothing else. BeginPaint hands out that rectangle and validates it.
void InvalidateRect(WindowHandle window, const Rect* rect); // null: the whole window
Rect BeginPaint(WindowHandle window);
// Copies the device pixels of logical `area` of `image` (the client area's device pixels) to
// the window.
void Present(WindowHandle window, const Bitmap& image, const Rect& area);

// Timers are per window and due in order; kMsgTimer comes when the queue has nothing else.
// A timer of the same id is replaced. False when the window does not exist.
bool SetTimer(WindowHandle window, std::uintptr_t id, std::uint32_t intervalMs);
bool KillTimer(WindowHandle window, std::uintptr_t id);

// The connection to the display can break (the session ended, a remote session dropped). From
// then on windows show nothing and get no input, but posted messages and timers go on, so that
// work under way can end within its bounds. `handler` is told once, on the UI thread, from the
// message loop; set it before the first window. It may post messages.
void SetDisplayLostHandler(std::function<void()> handler);
bool IsDisplayLost();

// Any thread: appends to the UI thread's queue and wakes it. False when the window does not
// exist (0 is allowed: a thread message).
bool PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                 std::intptr_t lParam);
std::intptr_t SendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam);
void PostQuitMessage(int exitCode);
// Waits for the next message, sleeping until the next event or timer; false for kMsgQuit.
bool GetMessage(Message& message);
// As GetMessage without waiting; false when there is nothing.
bool PeekMessage(Message& message);
std::intptr_t DispatchMessage(const Message& message);

// Text an input method is composing in the window, not yet committed (empty when none), and
// where in it the method's cursor stands.
std::wstring GetCompositionText(WindowHandle window, std::size_t* cursor = nullptr);
// Tells the input method where the caret is (client coordinates), to place its candidates.
void SetTextInputRect(WindowHandle window, const Rect& caret);

// Desktop services.
void SetClipboardText(std::wstring_view text);
std::wstring GetClipboardText();
enum class MessageBoxIcon { Information, Warning, Error };
// Blocks until dismissed; where no desktop can show it, the text goes to standard error.
void ShowMessageBox(WindowHandle owner, std::wstring_view text, std::wstring_view caption,
                    MessageBoxIcon icon);

// Input as the desktop would deliver it, for tests and tools: queued through the same
// translation as real input.
void SimulateMouseMove(WindowHandle window, int x, int y);
void SimulateMouseButton(WindowHandle window, int x, int y, bool right, bool down, int clicks = 1);
void SimulateMouseWheel(WindowHandle window, int notches);
void SimulateKey(WindowHandle window, std::uintptr_t virtualKey, bool down, bool shift = false,
                 bool alt = false, bool control = false);
void SimulateText(WindowHandle window, std::wstring_view text);
// An input method's composition: text being composed (empty: composing ended).
void SimulateComposition(WindowHandle window, std::wstring_view text, std::size_t cursor);
void SimulateLeave(WindowHandle window);

} // namespace platform
