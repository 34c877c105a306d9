#pragma once

#include <optional>
#include <proxy.h>

// Internal to the Linux backend: libproxy, which reads the desktop's proxy settings (PAC
// scripts and WPAD too), opened at run time.
namespace platform::linux_backend {

// The library's functions under names of our own, as for libsystemd (see SystemdLibrary.h):
// each is the library's function of the same name without "px_", and has its type.
struct ProxyLibrary {
    decltype(&px_proxy_factory_new) proxyFactoryNew = nullptr;
    decltype(&px_proxy_factory_get_proxies) proxyFactoryGetProxies = nullptr;
    decltype(&px_proxy_factory_free_proxies) proxyFactoryFreeProxies = nullptr;

    // The library `fileName` with every function above; nothing when there is no such library
    // or it lacks one of them. A library once loaded is never closed.
    static std::optional<ProxyLibrary> Load(const char* fileName);
};

// The desktop's libproxy, loaded by the first caller on any thread. Null when it is missing:
// the environment's proxy variables are then all there is to go by.
const ProxyLibrary* Libproxy();

} // namespace platform::linux_backend
