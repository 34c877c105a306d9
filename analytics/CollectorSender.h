#pragma once

#include <map>
#include <optional>
#include <string>

namespace usage_analytics {

// Uploads batches to the collector: "data_list=" + URL-encoded Base64 of the gzip-compressed
// JSON array + "&gzip=1", posted as a form. Success is status 200 only.
class CollectorSender {
public:
    explicit CollectorSender(std::string serverUrl)
        : m_ServerUrl(std::move(serverUrl))
    {
    }

    bool Send(const std::string& batchJson, const std::map<std::string, std::string>& extraHeaders);

    // The request body for a batch; nothing when compression fails (its error line written).
    static std::optional<std::string> EncodeBody(const std::string& batchJson);

    static std::optional<std::string> Gzip(const std::string& data);
    static std::string Base64(const std::string& bytes);
    static std::string UrlEncode(const std::string& text);

private:
    std::string m_ServerUrl;
    std::map<std::string, std::string> m_Headers; // extra headers of every request (none)
};

} // namespace usage_analytics
