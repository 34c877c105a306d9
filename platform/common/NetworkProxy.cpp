#include "platform/NetworkProxy.h"

// The address helpers, the same on every system.
namespace platform {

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
    const std::size_t at = proxy.rfind('@', hostEnd == std::string::npos ? proxy.size() : hostEnd);
    if (at == std::string::npos || at < hostStart)
        return proxy;
    return proxy.substr(0, hostStart) + proxy.substr(at + 1);
}

} // namespace platform
