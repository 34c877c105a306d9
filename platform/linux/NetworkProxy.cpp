#include "platform/NetworkProxy.h"

#include "platform/common/EnvironmentProxy.h"
#include "platform/linux/ProxyLibrary.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// libproxy may have to fetch a PAC script or look for WPAD; a request waits this long for its
// answer at most, then goes directly.
constexpr auto kDesktopAnswerTime = std::chrono::seconds(5);

// The desktop's answer for an address, from libproxy: one factory for the process (it is
// never freed: a lookup that outlived its wait may still be using it), lookups one at a time,
// answers kept per origin (scheme, host and port: what a PAC script decides on, in practice).
class DesktopProxies {
public:
    explicit DesktopProxies(const linux_backend::ProxyLibrary& libproxy)
        : m_Libproxy(libproxy)
    {
    }

    // The proxy, or empty for directly; `silent` tells that libproxy did not answer in time.
    std::string For(const std::string& url, bool& silent)
    {
        silent = false;
        const std::string origin = OriginOf(url);
        {
            std::lock_guard lock(m_Mutex);
            if (const auto known = m_Answers.find(origin); known != m_Answers.end())
                return known->second;
        }
        auto answer = std::make_shared<std::promise<std::string>>();
        std::future<std::string> lookup = answer->get_future();
        // Detached: a lookup that outlives the wait ends on its own and is not waited for.
        std::thread([this, url, answer] { answer->set_value(Ask(url)); }).detach();
        std::string proxy;
        if (lookup.wait_for(kDesktopAnswerTime) == std::future_status::ready)
            proxy = lookup.get();
        else
            silent = true;
        std::lock_guard lock(m_Mutex);
        m_Answers.emplace(origin, proxy);
        return proxy;
    }

private:
    std::string Ask(const std::string& url)
    {
        std::lock_guard lock(m_LookupMutex);
        if (!m_Factory)
            m_Factory = m_Libproxy.proxyFactoryNew();
        if (!m_Factory)
            return {};
        char** proxies = m_Libproxy.proxyFactoryGetProxies(m_Factory, url.c_str());
        std::string answer;
        // The first answer libcurl can use; "direct://" means none.
        for (char** entry = proxies; entry && *entry; ++entry) {
            const std::string proxy = *entry;
            if (proxy.rfind("direct://", 0) == 0)
                break;
            const std::string scheme = SchemeOf(proxy);
            if (scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks5" ||
                scheme == "socks4a" || scheme == "socks5h") {
                answer = proxy;
                break;
            }
        }
        if (proxies)
            m_Libproxy.proxyFactoryFreeProxies(proxies);
        return answer;
    }

    const linux_backend::ProxyLibrary& m_Libproxy;
    std::mutex m_Mutex; // guards m_Answers
    std::map<std::string, std::string> m_Answers;
    std::mutex m_LookupMutex; // one libproxy lookup at a time
    pxProxyFactory* m_Factory = nullptr;
};

// Null without libproxy: the desktop's settings can't be read then.
DesktopProxies* Desktop()
{
    static DesktopProxies* const desktop = [] {
        const linux_backend::ProxyLibrary* libproxy = linux_backend::Libproxy();
        // Never deleted: it outlives every lookup thread.
        return libproxy != nullptr ? new DesktopProxies(*libproxy) : nullptr;
    }();
    return desktop;
}

} // namespace

std::string ProxyVariable(const char* lower, const char* upper)
{
    for (const char* name : {lower, upper}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}

ProxyChoice ProxyFor(const std::string& url)
{
    if (auto choice = EnvironmentProxyFor(url))
        return *choice;
    ProxyChoice choice;
    DesktopProxies* desktop = Desktop();
    if (desktop == nullptr)
        return choice; // directly: the environment names no proxy and the desktop can't be asked
    choice.fromDesktop = true;
    choice.proxy = desktop->For(url, choice.desktopSilent);
    return choice;
}

} // namespace platform
