#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test {

// Our loopback HTTP server (tests/servers/test_server.py), started for the life of the object.
class TestServer {
public:
    // A certificate and its key (PEM files) make the server speak HTTPS.
    struct TlsFiles {
        std::string certificate;
        std::string key;
    };

    TestServer();
    explicit TestServer(const TlsFiles& tls);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int Port() const { return m_Port; }
    std::string Url(const std::string& path) const;
    std::wstring WideUrl(const std::string& path) const;

    void PutFile(const std::string& path, const std::string& bytes,
                 const std::string& etag = "\"v1\"");
    void PutGeneratedFile(const std::string& path, std::size_t size);
    void Redirect(const std::string& from, const std::string& to);
    // Forgets files, redirects, faults, headers and requests.
    void Reset();
    // The file's replies (HEAD and GET) carry this header too.
    void AddHeader(const std::string& path, const std::string& name, const std::string& value);
    // kind: no_length, drop_after, ignore_range, status, stall, truncate, hang_after, trickle,
    // rate, endless (tests/servers/test_server.py tells what each does); times 0 = every request;
    // an empty method = any method.
    void Fault(const std::string& path, const std::string& kind, const std::string& value = "",
               int times = 0, const std::string& method = "");

    // The collector's answer: "200", "201", "204", "500", or "hang" (5 s, past the timeout).
    void CollectorStatus(const std::string& status);
    // The batches the collector decoded (JSON array texts), in order.
    std::vector<std::string> Collected() const;

    // Replies of the location-and-time service (body, delay in seconds), used in turn; the last
    // one repeats.
    void LocationReplies(const std::vector<std::pair<std::string, double>>& replies);

    // Replies of the theme service, used in turn; the last one repeats.
    void ThemeReplies(const std::vector<std::string>& replies);

    struct Request {
        std::string method;
        std::string path;
        std::string range;   // the Range header, if any
        std::string ifRange; // the If-Range header, if any
        bool valid = false;  // theme requests: body and signature were right
        std::string body;    // collector requests: the raw body
        std::string userAgent;
        std::string contentType;
    };
    std::vector<Request> Requests() const;

    // A plain TCP listener beside the server, and every byte anybody sent it so far.
    struct RawListener {
        int port = 0;
        std::string received;
    };
    RawListener Raw() const;

    // The bytes the server generates for PutGeneratedFile.
    static std::string Generated(std::size_t size);

private:
    std::string Control(const std::string& method, const std::string& pathAndQuery,
                        const std::string& body = "") const;

    struct Impl;
    std::unique_ptr<Impl> m_Impl;
    std::string m_Scheme;
    int m_Port = 0;
};

// A real HTTP proxy on loopback (tinyproxy, through tests/servers/proxy.py), started for the life
// of the object; it asks for `credentials` ("user:password") when they are given.
class TestProxy {
public:
    explicit TestProxy(const std::wstring& logFile, const std::string& credentials = "");
    ~TestProxy();
    TestProxy(const TestProxy&) = delete;
    TestProxy& operator=(const TestProxy&) = delete;

    // "http://[user:password@]127.0.0.1:port"
    std::string Url() const;
    // The request lines it forwarded ("GET http://127.0.0.1:1234/path HTTP/1.1"), in order.
    std::vector<std::string> Forwarded() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
    std::wstring m_LogFile;
    std::string m_Credentials;
    int m_Port = 0;
};

// Ways a server stalls the next transfer of `path`: the request is never answered, the body
// stops in the middle, the body trickles.
struct ServerFault {
    const char* name;
    std::function<void(TestServer&)> apply;
};
std::vector<ServerFault> StallingFaults(const std::string& path);

} // namespace test
