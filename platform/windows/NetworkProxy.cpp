#include "platform/NetworkProxy.h"

#include "platform/common/EnvironmentProxy.h"
#include "platform/Environment.h"
#include "platform/Utf8.h"

#include <windows.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <winhttp.h>

namespace platform {

namespace {

// Finding a PAC script (WPAD) and running it may take a while; a request waits this long for
// the desktop's answer at most, then goes directly.
constexpr auto kDesktopAnswerTime = std::chrono::seconds(5);
constexpr int kLookupTimeoutMs = 5000;

std::string Lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

std::string HostOf(const std::string& url)
{
    const std::string origin = OriginOf(url);
    const std::size_t start = origin.find("://");
    std::string host = origin.substr(start == std::string::npos ? 0 : start + 3);
    if (!host.empty() && host.front() == '[')
        return host.substr(0, host.find(']') + 1);
    return host.substr(0, host.find(':'));
}

std::vector<std::string> Entries(const std::string& list)
{
    std::vector<std::string> entries;
    std::string current;
    for (const char c : list + ";") {
        if (c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!current.empty())
                entries.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    return entries;
}

// A proxy of the system's settings as libcurl names it: "host:port" is an HTTP proxy.
std::string ProxyAddress(const std::string& address, const char* defaultScheme)
{
    if (address.find("://") != std::string::npos) {
        const std::string scheme = SchemeOf(address);
        const bool usable = scheme == "http" || scheme == "https" || scheme == "socks4" ||
                            scheme == "socks4a" || scheme == "socks5" || scheme == "socks5h";
        return usable ? address : std::string();
    }
    return std::string(defaultScheme) + "://" + address;
}

// The proxy that a list in the system's form gives a scheme: "host:port" for every scheme, or
// "http=host:port;https=host:port;socks=host:port" by scheme (socks for the others).
std::string ProxyFromList(const std::string& list, const std::string& scheme)
{
    std::string any;
    std::string socks;
    for (const std::string& entry : Entries(list)) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            if (any.empty())
                any = entry;
            continue;
        }
        const std::string kind = Lowered(entry.substr(0, equals));
        const std::string address = entry.substr(equals + 1);
        if (kind == scheme && !address.empty())
            return ProxyAddress(address, "http");
        if (kind == "socks" && socks.empty())
            socks = address;
    }
    if (!any.empty())
        return ProxyAddress(any, "http");
    return socks.empty() ? std::string() : ProxyAddress(socks, "socks4");
}

// "10.*" or "192.168.1.*" as the network libcurl's exceptions know ("10.0.0.0/8").
std::string NetworkOf(const std::string& pattern)
{
    std::string prefix = pattern.substr(0, pattern.size() - 2);
    int parts = 1;
    for (const char c : prefix) {
        if (c == '.')
            ++parts;
        else if (c < '0' || c > '9')
            return {};
    }
    if (parts > 3 || prefix.empty())
        return {};
    for (int i = parts; i < 4; ++i)
        prefix += ".0";
    return prefix + "/" + std::to_string(parts * 8);
}

// The system's exceptions as libcurl's: "*.corp.example" -> "corp.example" (the domain and all
// below it), "10.*" -> "10.0.0.0/8", schemes and ports dropped. Loopback addresses are never
// proxied by the system, and forms libcurl can't express are left out.
std::string NoProxyFromBypass(const std::string& bypass)
{
    std::string noProxy = "localhost,127.0.0.1,::1";
    for (std::string entry : Entries(bypass)) {
        if (entry.front() == '<') // "<local>" is judged per address; "<-loopback>" is not ours
            continue;
        if (const std::size_t scheme = entry.find("://"); scheme != std::string::npos)
            entry = entry.substr(scheme + 3);
        if (entry.front() != '[' && entry.find(':') != std::string::npos)
            entry = entry.substr(0, entry.find(':'));
        if (entry == "*") {
            return "*";
        } else if (entry.rfind("*.", 0) == 0) {
            entry = entry.substr(2);
        } else if (entry.size() > 2 && entry.compare(entry.size() - 2, 2, ".*") == 0) {
            entry = NetworkOf(entry);
        }
        if (entry.empty() || entry.find('*') != std::string::npos)
            continue;
        noProxy += "," + entry;
    }
    return noProxy;
}

bool ListsLocal(const std::string& bypass)
{
    for (const std::string& entry : Entries(bypass))
        if (Lowered(entry) == "<local>")
            return true;
    return false;
}

std::wstring Wide(const std::string& text)
{
    return DecodeUtf8(text);
}

std::string Narrow(const wchar_t* text)
{
    return text == nullptr ? std::string() : EncodeUtf8(text);
}

struct DesktopAnswer {
    std::string proxy;
    std::string noProxy;
};

// What a PAC script (given, or found through WPAD) says for `url`; nothing when there is no
// script or it could not be run.
std::optional<std::string> AskScript(const std::string& url, const wchar_t* scriptUrl, bool detect)
{
    const HINTERNET session = WinHttpOpen(L"Tovanel", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                          WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (session == nullptr)
        return std::nullopt;
    WinHttpSetTimeouts(session, kLookupTimeoutMs, kLookupTimeoutMs, kLookupTimeoutMs,
                       kLookupTimeoutMs);
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (scriptUrl != nullptr && *scriptUrl != L'\0') {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = scriptUrl;
    }
    if (detect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    std::optional<std::string> answer;
    if (WinHttpGetProxyForUrl(session, Wide(url).c_str(), &options, &info)) {
        answer = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY
                     ? ProxyFromList(Narrow(info.lpszProxy), SchemeOf(url))
                     : std::string();
        GlobalFree(info.lpszProxy);
        GlobalFree(info.lpszProxyBypass);
    }
    WinHttpCloseHandle(session);
    return answer;
}

// The system's answer for an address: its script first (as the system's own programs do),
// then its fixed proxy.
DesktopAnswer AskSystem(const std::string& url)
{
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&settings))
        return {}; // no settings: directly
    DesktopAnswer answer;
    std::optional<std::string> scripted;
    if (settings.fAutoDetect || settings.lpszAutoConfigUrl != nullptr)
        scripted = AskScript(url, settings.lpszAutoConfigUrl, settings.fAutoDetect);
    const std::string fixed = Narrow(settings.lpszProxy);
    const std::string bypass = Narrow(settings.lpszProxyBypass);
    if (scripted) {
        answer.proxy = std::move(*scripted); // "DIRECT" too: the script decides
    } else if (!fixed.empty()) {
        const std::string host = HostOf(url);
        // "<local>": names without a dot go directly.
        if (!(ListsLocal(bypass) && !host.empty() && host.find('.') == std::string::npos &&
              host.front() != '[')) {
            answer.proxy = ProxyFromList(fixed, SchemeOf(url));
            answer.noProxy = answer.proxy.empty() ? std::string() : NoProxyFromBypass(bypass);
        }
    }
    for (wchar_t* text : {settings.lpszAutoConfigUrl, settings.lpszProxy, settings.lpszProxyBypass})
        if (text != nullptr)
            GlobalFree(text);
    return answer;
}

// The desktop's answers, asked on a thread of their own so that a slow script never holds a
// request longer than kDesktopAnswerTime; kept per origin (scheme, host and port: what a PAC
// script decides on, in practice).
class DesktopProxies {
public:
    DesktopAnswer For(const std::string& url, bool& silent)
    {
        silent = false;
        const std::string origin = OriginOf(url);
        {
            std::lock_guard lock(m_Mutex);
            if (const auto known = m_Answers.find(origin); known != m_Answers.end())
                return known->second;
        }
        auto answer = std::make_shared<std::promise<DesktopAnswer>>();
        std::future<DesktopAnswer> lookup = answer->get_future();
        // Detached: a lookup that outlives the wait ends on its own and is not waited for.
        std::thread([url, answer] {
            std::lock_guard lock(LookupMutex());
            answer->set_value(AskSystem(url));
        }).detach();
        DesktopAnswer found;
        if (lookup.wait_for(kDesktopAnswerTime) == std::future_status::ready)
            found = lookup.get();
        else
            silent = true;
        std::lock_guard lock(m_Mutex);
        m_Answers.emplace(origin, found);
        return found;
    }

private:
    // One lookup at a time; never destroyed, since a lookup may outlive everything else.
    static std::mutex& LookupMutex()
    {
        static auto* mutex = new std::mutex();
        return *mutex;
    }

    std::mutex m_Mutex; // guards m_Answers
    std::map<std::string, DesktopAnswer> m_Answers;
};

DesktopProxies& Desktop()
{
    static auto* desktop = new DesktopProxies(); // outlives every lookup thread
    return *desktop;
}

} // namespace

// Environment names are one variable whatever their case on Windows; both are asked all the
// same, for the rule's sake.
std::string ProxyVariable(const char* lower, const char* upper)
{
    for (const char* name : {lower, upper})
        if (const auto value = GetEnvironmentValue(DecodeUtf8(name)); value && !value->empty())
            return EncodeUtf8(*value);
    return {};
}

ProxyChoice ProxyFor(const std::string& url)
{
    if (auto choice = EnvironmentProxyFor(url))
        return *choice;
    ProxyChoice choice;
    choice.fromDesktop = true;
    DesktopAnswer answer = Desktop().For(url, choice.desktopSilent);
    choice.proxy = std::move(answer.proxy);
    choice.noProxy = std::move(answer.noProxy);
    return choice;
}

} // namespace platform
