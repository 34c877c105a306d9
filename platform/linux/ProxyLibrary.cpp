#include "platform/linux/ProxyLibrary.h"

#include "platform/linux/DynamicLibrary.h"

#include <type_traits>

namespace platform::linux_backend {

// Nothing runs at exit for the process's copy, which lookups nobody waits for may still use.
static_assert(std::is_trivially_destructible_v<ProxyLibrary>);

std::optional<ProxyLibrary> ProxyLibrary::Load(const char* fileName)
{
    DynamicLibrary library(fileName);
    ProxyLibrary functions;
    const bool complete =
        library.Find("px_proxy_factory_new", functions.proxyFactoryNew) &&
        library.Find("px_proxy_factory_get_proxies", functions.proxyFactoryGetProxies) &&
        library.Find("px_proxy_factory_free_proxies", functions.proxyFactoryFreeProxies);
    if (!complete)
        return std::nullopt;
    library.Keep();
    return functions;
}

const ProxyLibrary* Libproxy()
{
    // Loaded once, whichever thread comes first; the others wait for it.
    static const std::optional<ProxyLibrary> library = ProxyLibrary::Load("libproxy.so.1");
    return library ? &*library : nullptr;
}

} // namespace platform::linux_backend
