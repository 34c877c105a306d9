#pragma once

#include "platform/Geometry.h"
#include "platform/Window.h"

#include <cstdint>
#include <string>
#include <vector>

// Windows described to screen readers and other assistive programs. A window that wants to be
// read registers a provider, which answers for the objects it shows (the window itself and
// whatever it draws inside) by opaque keys of its own; the desktop's accessibility service asks
// through it when a client wants to know, and the window tells it what changed.
//
// Nothing is set up until the desktop asks for accessibility (a screen reader runs) or the
// environment does (TOVANEL_ACCESSIBILITY=1; 0 keeps it off whatever the desktop says): until
// then every call here costs a test of one flag. UI thread only.
namespace platform {

enum class AccessibleRole {
    Frame,
    Dialog,
    Window, // a pop-up: a drop-down list, a calendar
    Panel,
    Filler,
    Label,
    Link,
    PushButton,
    RadioButton,
    CheckBox,
    ProgressBar,
    Slider,
    ScrollBar,
    Entry,
    PasswordText,
    Text,
    List,
    ListItem,
    TreeTable,
    TreeItem,
    ComboBox,
    DateEditor,
    PageTabList,
    PageTab,
    Image,
    Animation,
    ToolTip,
};

enum AccessibleState : std::uint32_t {
    kAccEnabled = 1u << 0, // sensitive to input
    kAccVisible = 1u << 1,
    kAccShowing = 1u << 2, // visible and within its parents' view
    kAccFocusable = 1u << 3,
    kAccFocused = 1u << 4,
    kAccCheckable = 1u << 5,
    kAccChecked = 1u << 6,
    kAccSelectable = 1u << 7,
    kAccSelected = 1u << 8,
    kAccEditable = 1u << 9,
    kAccReadOnly = 1u << 10,
    kAccSingleLine = 1u << 11,
    kAccMultiLine = 1u << 12,
    kAccExpandable = 1u << 13,
    kAccExpanded = 1u << 14,
    kAccActive = 1u << 15, // a window with the keyboard focus
    kAccModal = 1u << 16,
    kAccPressed = 1u << 17,
};

// A value between limits: progress bars, sliders, scroll bars.
struct AccessibleValue {
    double minimum = 0;
    double maximum = 0;
    double current = 0;
    double step = 0; // the smallest change a user makes; 0: any
};

// Text a reader reads out and moves through: offsets count characters (code points).
struct AccessibleText {
    std::wstring text;
    int caret = -1; // -1: no caret
    int selectionStart = 0;
    int selectionEnd = 0; // equal to the start: nothing selected
};

struct AccessibleDescription {
    AccessibleRole role = AccessibleRole::Filler;
    std::wstring name;
    std::wstring description;
    std::uint32_t states = 0;
    std::vector<std::wstring> actions; // "click", "press", "activate", …
    bool hasValue = false;
    AccessibleValue value;
    bool hasText = false;
    AccessibleText text;
    Rect bounds; // in the window's client coordinates
};

// A window's objects by keys the provider chooses (never null). The key of the window itself is
// GetRootKey(); a key is valid from when the provider hands it out until it reports it gone.
class AccessibleProvider {
public:
    using Key = const void*;

    virtual Key GetRootKey() = 0;
    virtual void Describe(Key key, AccessibleDescription& description) = 0;
    virtual Key GetParent(Key key) = 0; // null for the root
    virtual void GetChildren(Key key, std::vector<Key>& children) = 0;
    // The deepest object at a point of the client area; null outside.
    virtual Key GetAt(Point client) = 0;
    // Requests from a client, run from the message loop after the request was answered (a
    // request may change anything, destroy the window included): false when the object can't.
    virtual bool DoAction(Key key, int action) = 0;
    virtual bool SetFocus(Key key) = 0;
    virtual bool SetValue(Key key, double value) = 0;
    virtual bool SetSelection(Key key, int start, int end) = 0;

protected:
    ~AccessibleProvider() = default;
};

enum class AccessibleChange {
    Focus,       // the key has the keyboard focus now
    Name,        // its name or description
    States,      // checked, enabled, visible, selected, …
    Value,       // its value (a progress bar's reported a few times a second at most)
    Text,        // its text, caret or selection
    Children,    // children came or went
    Gone,        // the key is no longer valid: its object turns defunct
    Activated,   // the window (root key) got the keyboard focus
    Deactivated, // … lost it
};

// Registers the window's provider (null: none any more, as when the window goes). The provider
// outlives its registration.
void SetAccessibleProvider(WindowHandle window, AccessibleProvider* provider);
// Whether a client may be listening: changes need not be reported while it is false.
bool IsAccessibilityActive();
void NotifyAccessible(WindowHandle window, AccessibleProvider::Key key, AccessibleChange change);

} // namespace platform
