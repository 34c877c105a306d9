#pragma once

#include <cstddef>
#include <cstdio>
#include <curl/curl.h>
#include <initializer_list>
#include <memory>
#include <string>

// What every libcurl user of ours shares: handles and header lists that clean up after
// themselves, and the usual write callbacks. Each user still sets the options its request
// needs.
namespace curl_easy {

struct HandleCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Handle = std::unique_ptr<CURL, HandleCleanup>;

struct HeaderListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListFree>;

// A handle; null when libcurl can't make one.
inline Handle MakeHandle()
{
    return Handle(curl_easy_init());
}

// A list of the header lines, in order.
HeaderList MakeHeaders(std::initializer_list<std::string> lines);
// `list` with one more line at its end.
void AddHeader(HeaderList& list, const std::string& line);

// The schemes a request may use. Requests never leave HTTP(S), redirects included: a reply must
// not turn a request of ours into a read of a local file or bytes of its choosing sent to any
// host and port (dict, gopher, telnet, ...). Only a package address that the installer was
// configured with may name a local file, and its redirects still stay on the web.
enum class Schemes { Web, WebAndLocalFiles };

// What every request of ours shares, for a request to `url`: the schemes it may use, the proxy
// that the environment or the desktop's settings give (logged once per origin, without
// credentials), and verified peers.
void ApplyNetworkSettings(CURL* handle, const std::string& url, Schemes schemes = Schemes::Web);

// Performs the request. When the peer was not trusted (certificate, host name or handshake),
// one log entry says so with the address, so a refused service is told apart from a missing one.
CURLcode Perform(CURL* handle);

// Write callbacks: into the std::string, into the std::FILE, or nowhere.
std::size_t AppendToString(char* data, std::size_t size, std::size_t count, void* text);
std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* file);
std::size_t Discard(char* data, std::size_t size, std::size_t count, void* unused);

} // namespace curl_easy
