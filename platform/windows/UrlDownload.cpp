#include "platform/UrlDownload.h"

#include "platform/FileSystem.h"
#include "platform/NetworkProxy.h"
#include "platform/Utf8.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <urlmon.h>
#include <utility>
#include <wininet.h>

// The system's URL download (URLDownloadToFileW) runs on a thread of its own, since it blocks
// and calls back only when something happens: the caller's thread keeps the time (the stall
// rule), asks whether it was cancelled, hands out the progress, and aborts the binding when the
// transfer is to end.
//
// FIXME: the deployment's extra certificate authorities (SetExtraCaFile) do not reach the
// system's download, which trusts the system's store alone: a server that only they vouch for
// is refused (the download fails, it never trusts more than it should). Accepting it means
// checking the server's chain in IHttpSecurity::OnSecurityProblem.
namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Until the request has gone out, the connection is being made: it may take this long.
constexpr auto kConnectTime = std::chrono::seconds(60);
constexpr auto kLookInterval = std::chrono::milliseconds(100);

// What the download's thread and the caller's share.
struct Transfer {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    bool progressed = false;  // bytes arrived since the caller last looked
    bool requestSent = false; // from then on the stall rule applies
    bool aborting = false;
    bool done = false;
    DWORD status = 0; // the HTTP status of the reply, once there is one
    HRESULT result = S_OK;
    IBinding* binding = nullptr; // held between the start and the end of the binding
    std::wstring proxyUser;      // for a proxy that asks for credentials
    std::wstring proxyPassword;
};

wchar_t* TaskCopy(const std::wstring& text)
{
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy != nullptr)
        std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    return copy;
}

// The binding's callback. Reference-counted as COM wants: the binding may hold it a moment
// longer than the download's call.
class BindCallback final : public IBindStatusCallback,
                           public IHttpNegotiate,
                           public IAuthenticateEx {
public:
    explicit BindCallback(std::shared_ptr<Transfer> transfer)
        : m_Transfer(std::move(transfer))
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IBindStatusCallback)) {
            *object = static_cast<IBindStatusCallback*>(this);
        } else if (IsEqualIID(id, IID_IHttpNegotiate)) {
            *object = static_cast<IHttpNegotiate*>(this);
        } else if ((IsEqualIID(id, IID_IAuthenticate) || IsEqualIID(id, IID_IAuthenticateEx)) &&
                   !m_Transfer->proxyUser.empty()) {
            *object = static_cast<IAuthenticateEx*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_References; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding* binding) override
    {
        std::lock_guard lock(m_Transfer->mutex);
        if (m_Transfer->aborting)
            return E_ABORT;
        if (binding != nullptr) {
            binding->AddRef();
            m_Transfer->binding = binding;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG maximum, ULONG status,
                                         LPCWSTR) override
    {
        std::lock_guard lock(m_Transfer->mutex);
        if (m_Transfer->aborting)
            return E_ABORT;
        switch (status) {
        case BINDSTATUS_SENDINGREQUEST:
            m_Transfer->requestSent = true;
            break;
        case BINDSTATUS_BEGINDOWNLOADDATA:
        case BINDSTATUS_DOWNLOADINGDATA:
        case BINDSTATUS_ENDDOWNLOADDATA:
            m_Transfer->requestSent = true;
            m_Transfer->total = maximum;
            if (progress != m_Transfer->received) {
                m_Transfer->received = progress;
                m_Transfer->progressed = true;
                m_Transfer->changed.notify_all();
            }
            break;
        default:
            break;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override
    {
        IBinding* binding = nullptr;
        {
            std::lock_guard lock(m_Transfer->mutex);
            std::swap(binding, m_Transfer->binding);
        }
        if (binding != nullptr)
            binding->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* flags, BINDINFO* info) override
    {
        // Always from the server (a package that failed its check must not come back from a
        // cache), and nothing of it kept in the cache.
        if (flags != nullptr)
            *flags = BINDF_GETNEWESTVERSION | BINDF_NOWRITECACHE | BINDF_PRAGMA_NO_CACHE;
        if (info != nullptr && info->cbSize >= sizeof(BINDINFO)) {
            const ULONG size = info->cbSize;
            ZeroMemory(info, size);
            info->cbSize = size;
            info->dwBindVerb = BINDVERB_GET;
            info->dwCodePage = CP_UTF8;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE BeginningTransaction(LPCWSTR, LPCWSTR, DWORD,
                                                   LPWSTR* additionalHeaders) override
    {
        if (additionalHeaders != nullptr)
            *additionalHeaders = nullptr;
        return S_OK;
    }
    // An error page is not the file: the transfer ends at the reply's status.
    HRESULT STDMETHODCALLTYPE OnResponse(DWORD status, LPCWSTR, LPCWSTR,
                                         LPWSTR* additionalHeaders) override
    {
        if (additionalHeaders != nullptr)
            *additionalHeaders = nullptr;
        std::lock_guard lock(m_Transfer->mutex);
        m_Transfer->status = status;
        return status >= 400 ? E_ABORT : S_OK;
    }

    // Without saying who asks, the server may be asking: the proxy's credentials are not its.
    HRESULT STDMETHODCALLTYPE Authenticate(HWND*, LPWSTR*, LPWSTR*) override
    {
        return E_ACCESSDENIED;
    }
    // The proxy's credentials, given when the proxy asks for them (407) and only then.
    HRESULT STDMETHODCALLTYPE AuthenticateEx(HWND* window, LPWSTR* user, LPWSTR* password,
                                             AUTHENTICATEINFO* info) override
    {
        if (window == nullptr || user == nullptr || password == nullptr || info == nullptr)
            return E_INVALIDARG;
        if ((info->dwFlags & AUTHENTICATEF_PROXY) == 0)
            return E_ACCESSDENIED;
        *window = nullptr;
        *user = TaskCopy(m_Transfer->proxyUser);
        *password = TaskCopy(m_Transfer->proxyPassword);
        if (*user != nullptr && *password != nullptr)
            return S_OK;
        CoTaskMemFree(*user);
        CoTaskMemFree(*password);
        *user = *password = nullptr;
        return E_OUTOFMEMORY;
    }

private:
    std::atomic<ULONG> m_References{1};
    std::shared_ptr<Transfer> m_Transfer;
};

// Aborts the binding, if it has started (one that starts later is refused at its start).
void Abort(Transfer& transfer)
{
    IBinding* binding = nullptr;
    {
        std::lock_guard lock(transfer.mutex);
        transfer.aborting = true;
        binding = transfer.binding;
        if (binding != nullptr)
            binding->AddRef();
    }
    // Outside the lock: the binding may report its end from within.
    if (binding != nullptr) {
        binding->Abort();
        binding->Release();
    }
}

std::string Decoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string hex(text.substr(i + 1, 2));
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            if (hex.size() == 2 && end == hex.c_str() + 2) {
                out.push_back(static_cast<char>(value));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// libcurl's exceptions as the system's ("a.example" names the domain and everything below it);
// nothing when every host is one. Networks ("10.0.0.0/8") have no counterpart and are left out.
std::optional<std::string> BypassOf(const std::string& noProxy)
{
    std::string bypass;
    std::string entry;
    for (const char c : noProxy + ",") {
        if (c != ',' && c != ' ') {
            entry.push_back(c);
            continue;
        }
        if (entry == "*")
            return std::nullopt;
        if (!entry.empty() && entry.find('/') == std::string::npos) {
            const std::string domain = entry.front() == '.' ? entry.substr(1) : entry;
            bypass.append(domain).append(";*.").append(domain).append(";");
        }
        entry.clear();
    }
    return bypass;
}

// The proxy, for the system's download, as the process's proxy: the download has no setting of
// its own. False when the system can't speak to that kind of proxy. The desktop's settings are
// the system's own and need nothing.
bool UseProxy(const ProxyChoice& choice, Transfer& transfer)
{
    static std::mutex mutex;
    static bool overridden = false;
    std::lock_guard lock(mutex);
    INTERNET_PROXY_INFO info{};
    std::string list;
    std::string bypass;
    if (choice.fromDesktop) {
        if (!overridden)
            return true;
        info.dwAccessType = INTERNET_OPEN_TYPE_PRECONFIG;
    } else if (choice.proxy.empty()) {
        info.dwAccessType = INTERNET_OPEN_TYPE_DIRECT;
    } else {
        const std::size_t schemeEnd = choice.proxy.find("://");
        const std::string scheme =
            schemeEnd == std::string::npos ? "http" : choice.proxy.substr(0, schemeEnd);
        std::string address =
            schemeEnd == std::string::npos ? choice.proxy : choice.proxy.substr(schemeEnd + 3);
        address = address.substr(0, address.find('/'));
        if (const std::size_t at = address.rfind('@'); at != std::string::npos) {
            const std::string credentials = address.substr(0, at);
            const std::size_t colon = credentials.find(':');
            transfer.proxyUser = DecodeUtf8(Decoded(credentials.substr(0, colon)));
            if (colon != std::string::npos)
                transfer.proxyPassword = DecodeUtf8(Decoded(credentials.substr(colon + 1)));
            address = address.substr(at + 1);
        }
        if (scheme == "http" || scheme == "https")
            list = address;
        else if (scheme == "socks4" || scheme == "socks4a")
            list = "socks=" + address;
        else
            return false; // SOCKS5 and others are beyond the system's download
        const std::optional<std::string> exceptions = BypassOf(choice.noProxy);
        if (exceptions) {
            bypass = *exceptions;
            info.dwAccessType = INTERNET_OPEN_TYPE_PROXY;
            info.lpszProxy = list.c_str();
            info.lpszProxyBypass = bypass.empty() ? nullptr : bypass.c_str();
        } else {
            info.dwAccessType = INTERNET_OPEN_TYPE_DIRECT; // every host is an exception
        }
    }
    if (FAILED(UrlMkSetSessionOption(INTERNET_OPTION_PROXY, &info, sizeof info, 0)) &&
        !InternetSetOptionA(nullptr, INTERNET_OPTION_PROXY, &info, sizeof info))
        return false;
    overridden = !choice.fromDesktop;
    return true;
}

} // namespace

std::int32_t DownloadUrlToFile(const std::wstring& url, const std::wstring& path,
                               const DownloadProgress& progress,
                               const std::function<bool()>& cancelled, int stallSeconds)
{
    const std::wstring partial = path + L".download";
    auto transfer = std::make_shared<Transfer>();
    // A local file knows no proxy: the process's setting is left as it is.
    const std::string narrowUrl = EncodeUtf8(url);
    const bool localFile = narrowUrl.rfind("file:", 0) == 0;
    if (!localFile && !UseProxy(ProxyFor(narrowUrl), *transfer))
        return kDownloadCannotConnect;

    std::thread worker([transfer, url, partial] {
        const HRESULT initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        auto* callback = new BindCallback(transfer); // released below: COM ownership
        const HRESULT result = URLDownloadToFileW(nullptr, url.c_str(), partial.c_str(), 0,
                                                  static_cast<IBindStatusCallback*>(callback));
        callback->Release();
        if (SUCCEEDED(initialised))
            CoUninitialize();
        std::lock_guard lock(transfer->mutex);
        transfer->done = true;
        transfer->result = result;
        transfer->changed.notify_all();
    });

    const Clock::time_point start = Clock::now();
    std::optional<Clock::time_point> windowStart; // the stall rule's current period
    std::uint64_t windowBytes = 0;
    std::optional<std::int32_t> verdict; // an end decided here
    std::uint64_t total = 0;
    while (!verdict) {
        std::unique_lock lock(transfer->mutex);
        transfer->changed.wait_for(lock, kLookInterval,
                                   [&] { return transfer->done || transfer->progressed; });
        const bool fresh = std::exchange(transfer->progressed, false);
        const std::uint64_t received = transfer->received;
        total = transfer->total;
        const bool sent = transfer->requestSent;
        const bool done = transfer->done;
        lock.unlock();
        const bool refused = fresh && progress && !progress(received, total);
        if (!refused && done)
            break;
        if (refused || (cancelled && cancelled()))
            verdict = kDownloadAborted;
        if (verdict || stallSeconds <= 0)
            continue;
        const Clock::time_point now = Clock::now();
        if (!sent) {
            if (now - start >= kConnectTime)
                verdict = kDownloadTimedOut;
        } else if (!windowStart) {
            windowStart = now;
            windowBytes = received;
        } else if (now - *windowStart >= std::chrono::seconds(stallSeconds)) {
            // Slower than the limit over the whole period: stalled.
            if (received - windowBytes <
                static_cast<std::uint64_t>(kStallBytesPerSecond) * stallSeconds)
                verdict = kDownloadTimedOut;
            windowStart = now;
            windowBytes = received;
        }
    }
    if (verdict) {
        // Until the download's thread has seen it: a binding that started meanwhile is
        // aborted too.
        while (true) {
            Abort(*transfer);
            std::unique_lock lock(transfer->mutex);
            if (transfer->changed.wait_for(lock, kLookInterval, [&] { return transfer->done; }))
                break;
        }
    }
    worker.join();

    std::int32_t result = verdict.value_or(static_cast<std::int32_t>(transfer->result));
    if (!verdict && transfer->status >= 400)
        result = transfer->status == 404 ? kDownloadObjectNotFound : kDownloadFailure;
    else if (result == E_ABORT)
        result = kDownloadAborted;
    else if (result == kDownloadFailure && !transfer->requestSent)
        result = kDownloadCannotConnect; // it failed before a request could go out
    // A file of another length than the reply announced is not the file.
    if (result == kDownloadOk && total > 0 && FileSize(partial) != std::optional(total))
        result = kDownloadFailure;
    if (result != kDownloadOk || !RenameFile(partial, path)) {
        RemoveFile(partial);
        return result != kDownloadOk ? result : kDownloadFailure;
    }
    return kDownloadOk;
}

} // namespace platform
