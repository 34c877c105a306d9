#pragma once

#include <atk/atk.h>
#include <optional>

// Internal to the Linux backend: the desktop's accessibility toolkit (ATK) and its bridge to the
// accessibility bus, opened at run time when a screen reader wants the windows described.
namespace platform::linux_backend {

// The libraries' functions under names of our own, as for libsystemd (see SystemdLibrary.h):
// each is ATK's function of the same name without "atk_", and has its type.
struct AtkLibrary {
    decltype(&atk_object_get_type) objectGetType = nullptr;
    decltype(&atk_util_get_type) utilGetType = nullptr;
    decltype(&atk_component_get_type) componentGetType = nullptr;
    decltype(&atk_action_get_type) actionGetType = nullptr;
    decltype(&atk_text_get_type) textGetType = nullptr;
    decltype(&atk_value_get_type) valueGetType = nullptr;
    decltype(&atk_window_get_type) windowGetType = nullptr;
    decltype(&atk_state_set_new) stateSetNew = nullptr;
    decltype(&atk_state_set_add_state) stateSetAddState = nullptr;
    decltype(&atk_object_notify_state_change) objectNotifyStateChange = nullptr;
    decltype(&atk_range_new) rangeNew = nullptr;
    // The bridge's: connects the process's ATK objects to the accessibility bus; 0 on success.
    int (*bridgeAdaptorInit)(int* argc, char*** argv) = nullptr;

    // Both libraries with every function above; nothing when either is missing or lacks one.
    // Libraries once loaded are never closed.
    static std::optional<AtkLibrary> Load();
};

// Loaded by the first caller (UI thread only). Null when missing: windows are then not
// described.
const AtkLibrary* Atk();

} // namespace platform::linux_backend
