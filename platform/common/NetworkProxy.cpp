/*
 * Chooses a proxy for an address and hands it to libcurl, and works out that choice from the proxy
 * environment variables when they are set. ApplyProxy asks ProxyFor, which may consult
 * EnvironmentProxyFor, and then writes both the proxy and the no-proxy list into the handle.
 * OriginOf and ProxyForLog shorten addresses for logs: they cut the path, query and fragment and
 * drop any user information before the host.
 */
#include "platform/NetworkProxy.h"

#include "platform/common/EnvironmentProxy.h"

#include <curl/curl.h>

// What is the same on every system: the address helpers, and handing a choice to libcurl.
namespace platform {

ProxyChoice ApplyProxy(CURL* handle, const std::string& url)
{
    ProxyChoice choice = ProxyFor(url);
    // Set even when empty: libcurl would otherwise read the environment again by rules of its
    // own (it passes over HTTP_PROXY, for one).
    curl_easy_setopt(handle, CURLOPT_PROXY, choice.proxy.c_str());
    // A null pointer clears any no-proxy list the handle held from an earlier request.
    curl_easy_setopt(handle, CURLOPT_NOPROXY,
                     choice.noProxy.empty() ? nullptr : choice.noProxy.c_str());
    return choice;
}

std::string SchemeOf(const std::string& url)
{
    const std::size_t colon = url.find("://");
    std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
    for (char& c : scheme)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme;
}

std::optional<ProxyChoice> EnvironmentProxyFor(const std::string& url)
{
    const std::string scheme = SchemeOf(url);
    // An empty choice means a direct connection.
    if (scheme == "file")
        return ProxyChoice{};
    const std::string http = ProxyVariable("http_proxy", "HTTP_PROXY");
    const std::string https = ProxyVariable("https_proxy", "HTTPS_PROXY");
    const std::string all = ProxyVariable("all_proxy", "ALL_PROXY");
    // With none of the three set, no_proxy alone decides nothing, and the caller asks the desktop
    // instead.
    if (http.empty() && https.empty() && all.empty())
        return std::nullopt;
    ProxyChoice choice;
    // Schemes other than http and https, such as ftp, fall through to all_proxy.
    choice.proxy = scheme == "https" ? https : scheme == "http" ? http : std::string();
    if (choice.proxy.empty())
        choice.proxy = all;
    choice.noProxy = ProxyVariable("no_proxy", "NO_PROXY");
    return choice;
}

std::string OriginOf(const std::string& url)
{
    const std::size_t start = url.find("://");
    if (start == std::string::npos)
        return url;
    const std::size_t end = url.find_first_of("/?#", start + 3);
    return ProxyForLog(url.substr(0, end));
}

std::string ProxyForLog(const std::string& proxy)
{
    const std::size_t start = proxy.find("://");
    const std::size_t hostStart = start == std::string::npos ? 0 : start + 3;
    const std::size_t hostEnd = proxy.find_first_of("/?#", hostStart);
    // The search runs backward from the host's end, so an '@' in the path is ignored and the last
    // '@' of the authority is used.
    const std::size_t at = proxy.rfind('@', hostEnd == std::string::npos ? proxy.size() : hostEnd);
    // With no '@' before the host's end, or one that lies before the host starts, the text is
    // returned unchanged.
    if (at == std::string::npos || at < hostStart)
        return proxy;
    return proxy.substr(0, hostStart) + proxy.substr(at + 1);
}

} // namespace platform
