#pragma once

#include <string>

typedef void CURL;

// How the installer's requests reach the network: through the proxy the environment names
// (http_proxy, https_proxy, all_proxy and no_proxy, in lower or upper case), or, when it names
// none, the one the desktop's settings give for the address (through libproxy, which knows
// PAC scripts and WPAD, where the desktop has it; on Windows through WinHTTP, from the user's
// Internet settings); else directly.
namespace platform {

// The proxy the settings give for a request.
struct ProxyChoice {
    std::string proxy;          // "http://host:port", "socks5://...", or empty: directly
    std::string noProxy;        // host exceptions, as no_proxy lists them
    bool fromDesktop = false;   // the desktop's answer
    bool desktopSilent = false; // the desktop did not answer in time; directly
};
ProxyChoice ProxyFor(const std::string& url);

// Sets `handle`'s proxy for a request to `url` (the first address; libcurl applies the
// exceptions of no_proxy to every address a redirect leads to) and returns the choice.
ProxyChoice ApplyProxy(CURL* handle, const std::string& url);

// A proxy address as it may be logged: without user name and password.
std::string ProxyForLog(const std::string& proxy);

// The scheme, host and port of an address.
std::string OriginOf(const std::string& url);

} // namespace platform
