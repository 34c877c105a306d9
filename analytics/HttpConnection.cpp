/*
 * Sends one POST through libcurl and turns the outcome into an HttpResponse. Headers are merged
 * into a sorted map, and the body is passed by pointer and length. The reply is collected into the
 * response through a write callback, and a transfer error is returned as status -1 with libcurl's
 * error text instead of being thrown.
 */
#include "analytics/HttpConnection.h"

#include "util/CurlEasy.h"

#include <curl/curl.h>
#include <memory>

namespace usage_analytics {

namespace {

} // namespace

HttpResponse HttpConnection::Post(const std::string& url, const std::string& contentType,
                                  const std::string& body,
                                  const std::map<std::string, std::string>& headers)
{
    const curl_easy::Handle owned = curl_easy::MakeHandle();
    CURL* handle = owned.get();
    if (!handle)
        return {-1, "Couldn't initialize curl handle"}; // a failed upload, not a crash

    // Sent in ascending name order; a later header of a name replaces an earlier one.
    std::map<std::string, std::string> all;
    // Map keys compare case-sensitively, so only a header named exactly "Content-Type" replaces
    // this one.
    if (!contentType.empty())
        all["Content-Type"] = contentType;
    for (const auto& [name, value] : headers)
        all[name] = value;
    // The list must stay alive until Perform returns, because libcurl keeps only its pointer.
    curl_easy::HeaderList list;
    for (const auto& [name, value] : all)
        curl_easy::AddHeader(list, std::string(name).append(": ").append(value));

    HttpResponse response;
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    // libcurl reads the body in place without copying it, and the caller's string outlives
    // Perform; passing the size explicitly lets bytes of any value through, zero included.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy::ApplyNetworkSettings(handle, url);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "UsageAnalytics CPP SDK 0.7");
    // 3 seconds bounds the whole transfer. NOSIGNAL stops libcurl from using signals for its
    // timeouts, which matters when other threads are running.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 3L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &curl_easy::AppendToString);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.body);

    const CURLcode result = curl_easy::Perform(handle);
    if (result != CURLE_OK) {
        response.status = -1;
        response.body = curl_easy_strerror(result);
    } else {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
    }
    return response;
}

} // namespace usage_analytics
