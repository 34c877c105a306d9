/*
 * Resolves a fixed set of ATK and ATK bridge entry points from two shared libraries into an
 * AtkLibrary, and exposes one process-wide instance. Load either fills every pointer or yields
 * nothing; Atk caches that outcome and returns null when loading failed.
 */
#include "platform/linux/AtkLibrary.h"

#include "platform/linux/DynamicLibrary.h"

namespace platform::linux_backend {

std::optional<AtkLibrary> AtkLibrary::Load()
{
    DynamicLibrary atk("libatk-1.0.so.0");
    DynamicLibrary bridge("libatk-bridge-2.0.so.0");
    AtkLibrary f;
    // The && chain stops at the first lookup that fails, so a partial set of pointers is never
    // returned.
    const bool complete = atk.Find("atk_object_get_type", f.objectGetType) &&
                          atk.Find("atk_util_get_type", f.utilGetType) &&
                          atk.Find("atk_component_get_type", f.componentGetType) &&
                          atk.Find("atk_action_get_type", f.actionGetType) &&
                          atk.Find("atk_text_get_type", f.textGetType) &&
                          atk.Find("atk_value_get_type", f.valueGetType) &&
                          atk.Find("atk_window_get_type", f.windowGetType) &&
                          atk.Find("atk_state_set_new", f.stateSetNew) &&
                          atk.Find("atk_state_set_add_state", f.stateSetAddState) &&
                          atk.Find("atk_object_notify_state_change", f.objectNotifyStateChange) &&
                          atk.Find("atk_range_new", f.rangeNew) &&
                          bridge.Find("atk_bridge_adaptor_init", f.bridgeAdaptorInit);
    if (!complete)
        return std::nullopt;
    atk.Keep();
    bridge.Keep();
    return f;
}

const AtkLibrary* Atk()
{
    // A function-local static runs Load only on the first call, and a failed load is cached too,
    // so later calls never retry.
    static const std::optional<AtkLibrary> library = AtkLibrary::Load();
    return library ? &*library : nullptr;
}

} // namespace platform::linux_backend
