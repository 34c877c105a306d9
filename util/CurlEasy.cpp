/*
 * Sets up and runs libcurl requests the same way for every caller. ApplyNetworkSettings limits the
 * schemes, picks and logs the proxy and applies TLS trust before the caller's Perform, which logs
 * refused peers. Header lists grow by handing the list to libcurl and taking back the head it
 * returns. The write callbacks report the consumed bytes back to libcurl.
 */
#include "util/CurlEasy.h"

#include "platform/CodePage.h"
#include "platform/NetworkProxy.h"
#include "platform/TlsTrust.h"
#include "util/Log.h"
#include "util/TextConversion.h"

#include <map>
#include <mutex>

namespace curl_easy {

namespace {

// A request through a proxy is logged once per origin and proxy, not once per request; a direct
// one, the usual case, is not logged at all.
void LogProxyChoice(const std::string& url, const platform::ProxyChoice& choice)
{
    // The timeout note is logged on every such request; only the proxy line below is logged once
    // per origin and proxy.
    if (choice.desktopSilent)
        LogLine(L"the desktop's proxy settings did not answer in time: going directly");
    if (choice.proxy.empty())
        return;
    // The origin-to-proxy map is shared by every caller, so lookups and updates happen under the
    // mutex, and the log line is written after the lock is released. A changed proxy for a known
    // origin replaces the entry and logs again: one origin through proxy A, then B, then A gives
    // three lines.
    static std::mutex mutex;
    static std::map<std::string, std::string> logged;
    const std::string origin = platform::OriginOf(url);
    const std::string proxy = platform::ProxyForLog(choice.proxy);
    {
        std::lock_guard lock(mutex);
        const auto known = logged.find(origin);
        if (known != logged.end() && known->second == proxy)
            return;
        logged[origin] = proxy;
    }
    LogLine(L"requests to %ls go through the proxy %ls (%ls)",
            ToWide(origin, platform::kCodePageUtf8).c_str(),
            ToWide(proxy, platform::kCodePageUtf8).c_str(),
            choice.fromDesktop ? L"the desktop's settings" : L"the environment");
}

} // namespace

void ApplyNetworkSettings(CURL* handle, const std::string& url, Schemes schemes)
{
    // Only WebAndLocalFiles adds file; the redirect list below is set on its own, so a redirect
    // can never reach a file URL.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR,
                     schemes == Schemes::WebAndLocalFiles ? "http,https,file" : "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    LogProxyChoice(url, platform::ApplyProxy(handle, url));
    platform::ApplyTlsTrust(handle);
}

CURLcode Perform(CURL* handle)
{
    const CURLcode result = curl_easy_perform(handle);
    if (platform::IsTlsRefusal(result)) {
        char* url = nullptr;
        // The effective URL may be unavailable, so a null pointer is logged as an empty address.
        curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);
        LogLine(L"TLS peer refused: %ls: %d %ls",
                ToWide(url ? url : "", platform::kCodePageUtf8).c_str(), static_cast<int>(result),
                ToWide(curl_easy_strerror(result), platform::kCodePageUtf8).c_str());
    }
    return result;
}

HeaderList MakeHeaders(std::initializer_list<std::string> lines)
{
    HeaderList list;
    for (const std::string& line : lines)
        AddHeader(list, line);
    return list;
}

void AddHeader(HeaderList& list, const std::string& line)
{
    // The list's ownership moves to curl_slist_append and the head it returns is owned again,
    // because for an empty list that head is the new node.
    list.reset(curl_slist_append(list.release(), line.c_str()));
}

std::size_t AppendToString(char* data, std::size_t size, std::size_t count, void* text)
{
    static_cast<std::string*>(text)->append(data, size * count);
    // Returning every byte tells libcurl the chunk was taken; any other count makes it abort the
    // transfer.
    return size * count;
}

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* file)
{
    // fwrite reports the number of items of `size` written; a short count ends the transfer with a
    // write error.
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

std::size_t Discard(char*, std::size_t size, std::size_t count, void*)
{
    return size * count;
}

} // namespace curl_easy
