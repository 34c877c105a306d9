#include "analytics/HttpConnection.h"

#include "platform/TlsTrust.h"
#include "util/TransferLog.h"

#include <curl/curl.h>
#include <memory>

namespace usage_analytics {

namespace {

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

} // namespace

HttpResponse HttpConnection::Post(const std::string& url, const std::string& contentType,
                                  const std::string& body,
                                  const std::map<std::string, std::string>& headers)
{
    CURL* handle = curl_easy_init();
    if (!handle)
        return {-1, "Couldn't initialize curl handle"}; // a failed upload, not a crash

    // Sent in ascending name order; a later header of a name replaces an earlier one.
    std::map<std::string, std::string> all;
    if (!contentType.empty())
        all["Content-Type"] = contentType;
    for (const auto& [name, value] : headers)
        all[name] = value;
    curl_slist* list = nullptr;
    for (const auto& [name, value] : all)
        list = curl_slist_append(list, (name + ": " + value).c_str());

    HttpResponse response;
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    platform::ApplyTlsTrust(handle);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "UsageAnalytics CPP SDK 0.7");
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 3L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.body);

    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        LogIfTlsRefused(result, url);
        response.status = -1;
        response.body = curl_easy_strerror(result);
    } else {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
    }
    curl_slist_free_all(list);
    curl_easy_reset(handle);
    curl_easy_cleanup(handle);
    return response;
}

} // namespace usage_analytics
