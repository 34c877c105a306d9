#pragma once

#include <map>
#include <string>

namespace usage_analytics {

struct HttpResponse {
    int status = -1;  // the HTTP status, or -1 when the transfer itself failed
    std::string body; // the reply, or the transfer error's text
};

// One POST on a fresh libcurl handle: no redirects, verified peers, 3 seconds in all.
class HttpConnection {
public:
    static HttpResponse Post(const std::string& url, const std::string& contentType,
                             const std::string& body,
                             const std::map<std::string, std::string>& headers);
};

} // namespace usage_analytics
