/*
 * Starts the Python test server and the tinyproxy wrapper for an object's lifetime and drives the
 * server through libcurl. On Linux each helper is a child process whose first output line gives
 * its port and which ends when its input pipe closes; on Windows builds a spawner starts and stops
 * them over loopback HTTP, its port read from a file. Every setter and query goes through Control,
 * which returns the reply body for the caller to decode.
 */
#include "support/TestServer.h"

#include "platform/Process.h"
#include "platform/Utf8.h"
#include "support/TestSupport.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <memory>
#include <sstream>
#include <tuple>
#include <utility>

#ifndef TOVANEL_SOURCE_DIR
#error "TOVANEL_SOURCE_DIR must name the source tree"
#endif

namespace test {

struct TestServer::Impl {
    platform::Process process;
    int spawned = 0; // the spawner's number of the server, on Windows
};

namespace {

std::size_t Append(char* data, std::size_t size, std::size_t count, void* target)
{
    // libcurl's write callback appends size*count bytes to the std::string given as WRITEDATA and
    // returns that count, since any smaller return makes libcurl abort the transfer.
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

std::string Escape(const std::string& text)
{
    // curl_easy_escape's buffer must be released by curl_free, hence the deleter; a null result
    // yields an empty string.
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), &curl_free);
    return escaped ? std::string(escaped.get()) : std::string();
}

#ifndef _WIN32
// Starts a helper script that prints "PORT <n>" once it listens and lives as long as its input
// (a pipe that the owner closes); the port, or 0 after a test failure.
int StartHelper(platform::Process& process, const std::vector<std::wstring>& arguments,
                const char* what)
{
    std::string error;
    if (!process.Start(arguments, error, {.inputPipe = true})) {
        ADD_FAILURE() << what << ": " << error;
        return 0;
    }
    std::string banner;
    char buffer[64];
    // Reads until the first newline because output can arrive in pieces; end of output or a read
    // error stops the loop and leaves the banner to the check below.
    while (banner.find('\n') == std::string::npos) {
        const long got = process.ReadOutput(buffer, sizeof buffer);
        if (got <= 0)
            break;
        banner.append(buffer, static_cast<std::size_t>(got));
    }
    if (banner.rfind("PORT ", 0) != 0) {
        ADD_FAILURE() << what << " did not start: " << banner;
        return 0;
    }
    // For a banner of PORT 8443 and a newline, substr(5) gives 8443 and the newline, and stoi
    // stops at the newline, returning 8443.
    return std::stoi(banner.substr(5));
}
#endif

#ifdef _WIN32
// Under Wine a test can't pipe to a Linux program: the servers are started by the spawner that
// the test run starts beside the tests (tests/servers/server_spawner.py), over loopback HTTP.
std::string SpawnerRequest(const std::string& pathAndQuery, const std::string& body)
{
    const std::string portFile =
        ReadFile(platform::DecodeUtf8(TOVANEL_TEST_OUTPUT_DIR "/server-spawner.port"));
    // ReadFile has already recorded a non-fatal failure for a missing file; stopping here also
    // keeps stoi from throwing on an empty string.
    if (portFile.empty()) {
        ADD_FAILURE() << "no server spawner: start the tests through ctest";
        return {};
    }
    const std::string url =
        "http://127.0.0.1:" + std::to_string(std::stoi(portFile)) + pathAndQuery;
    std::string response;
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 60L);
    // NOPROXY * sends even this loopback request directly, whatever proxy the environment names.
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    const CURLcode result = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(handle);
    // A transport error and any status but 200 both count as a non-fatal failure; the body is
    // returned either way.
    EXPECT_TRUE(result == CURLE_OK && status == 200)
        << "server spawner " << pathAndQuery << ": " << response;
    return response;
}

// Starts test_server.py or proxy.py with the arguments (paths in Windows terms); the port and
// the spawner's number for the server, or a port of 0 after a test failure.
std::pair<int, int> Spawn(const char* kind, const std::vector<std::wstring>& arguments)
{
    Json::Value request;
    request["kind"] = kind;
    request["arguments"] = Json::Value(Json::arrayValue);
    for (const std::wstring& argument : arguments)
        request["arguments"].append(platform::EncodeUtf8(argument));
    Json::Value reply;
    std::istringstream in(
        SpawnerRequest("/start", Json::writeString(Json::StreamWriterBuilder(), request)));
    // A reply that isn't JSON or lacks a port gives {0, 0}, and id 0 makes Unspawn send nothing.
    if (!(in >> reply) || !reply.isMember("port"))
        return {0, 0};
    return {reply["port"].asInt(), reply["id"].asInt()};
}

void Unspawn(int id)
{
    if (id != 0)
        SpawnerRequest("/stop?id=" + std::to_string(id), "");
}
#endif

} // namespace

TestServer::TestServer()
    : TestServer(TlsFiles{})
{
}

TestServer::TestServer(const TlsFiles& tls)
    : m_Impl(std::make_unique<Impl>())
    , m_Scheme(tls.certificate.empty() ? "http" : "https")
{
    std::vector<std::wstring> arguments;
    // A certificate adds --tls with the certificate and key paths, each byte widened to one wide
    // character; without one no server arguments are added.
    if (!tls.certificate.empty())
        arguments = {L"--tls", std::wstring(tls.certificate.begin(), tls.certificate.end()),
                     std::wstring(tls.key.begin(), tls.key.end())};
#ifdef _WIN32
    std::tie(m_Port, m_Impl->spawned) = Spawn("test_server", arguments);
#else
    arguments.insert(arguments.begin(),
                     {L"python3", L"" TOVANEL_SOURCE_DIR "/tests/servers/test_server.py"});
    // A port of 0 means StartHelper has already recorded the failure.
    m_Port = StartHelper(m_Impl->process, arguments, "test server");
#endif
}

TestServer::~TestServer()
{
#ifdef _WIN32
    Unspawn(m_Impl->spawned);
#else
    m_Impl->process.CloseInput(); // the server ends when its input does
    // Wait reaps the child, so the destructor blocks until the server has ended.
    m_Impl->process.Wait();
#endif
}

struct TestProxy::Impl {
    platform::Process process;
    int spawned = 0;
};

TestProxy::TestProxy(const std::wstring& logFile, const std::string& credentials)
    : m_Impl(std::make_unique<Impl>())
    , m_LogFile(logFile)
    , m_Credentials(credentials)
{
    // The log file comes first, then --auth and the credentials when given; on Linux the
    // interpreter and script go in front.
    std::vector<std::wstring> arguments = {logFile};
    if (!credentials.empty())
        arguments.insert(arguments.end(),
                         {L"--auth", std::wstring(credentials.begin(), credentials.end())});
#ifdef _WIN32
    std::tie(m_Port, m_Impl->spawned) = Spawn("proxy", arguments);
#else
    arguments.insert(arguments.begin(),
                     {L"python3", L"" TOVANEL_SOURCE_DIR "/tests/servers/proxy.py"});
    m_Port = StartHelper(m_Impl->process, arguments, "tinyproxy");
#endif
}

TestProxy::~TestProxy()
{
#ifdef _WIN32
    Unspawn(m_Impl->spawned);
#else
    m_Impl->process.CloseInput();
    m_Impl->process.Wait();
#endif
}

std::string TestProxy::Url() const
{
    return "http://" + (m_Credentials.empty() ? std::string() : m_Credentials + "@") +
           "127.0.0.1:" + std::to_string(m_Port);
}

std::vector<std::string> TestProxy::Forwarded() const
{
    std::vector<std::string> requests;
    std::istringstream log(ReadFile(m_LogFile));
    for (std::string line; std::getline(log, line);) {
        // For a line holding Request (file descriptor 6): GET /a HTTP/1.1 the text after the '): '
        // is kept; lines without the marker, or without '): ' after it, are skipped.
        const std::size_t at = line.find("Request (file descriptor");
        if (at == std::string::npos)
            continue;
        const std::size_t colon = line.find("): ", at);
        if (colon != std::string::npos)
            requests.push_back(line.substr(colon + 3));
    }
    return requests;
}

std::string TestServer::Url(const std::string& path) const
{
    return m_Scheme + "://127.0.0.1:" + std::to_string(m_Port) + path;
}

std::wstring TestServer::WideUrl(const std::string& path) const
{
    const std::string url = Url(path);
    return std::wstring(url.begin(), url.end());
}

std::string TestServer::Control(const std::string& method, const std::string& pathAndQuery,
                                const std::string& body) const
{
    std::string response;
    CURL* handle = curl_easy_init();
    const std::string url = Url("/_control/" + pathAndQuery);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    // A GET carries no body; for other methods POSTFIELDS sets the body, empty or not, and
    // CUSTOMREQUEST replaces the method name libcurl would send.
    if (method != "GET") {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response);
    // FAILONERROR turns an HTTP status of 400 or more into a curl error, so the EXPECT_EQ below
    // catches a rejected control request.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    // The tests' own requests trust the test server whatever its certificate says.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    const CURLcode result = curl_easy_perform(handle);
    curl_easy_cleanup(handle);
    EXPECT_EQ(result, CURLE_OK) << "control " << pathAndQuery;
    return response;
}

void TestServer::PutFile(const std::string& path, const std::string& bytes, const std::string& etag)
{
    Control("PUT", "file?path=" + Escape(path) + "&etag=" + Escape(etag), bytes);
}

void TestServer::PutGeneratedFile(const std::string& path, std::size_t size)
{
    Control("PUT", "file?path=" + Escape(path) + "&size=" + std::to_string(size));
}

void TestServer::Redirect(const std::string& from, const std::string& to)
{
    Control("PUT", "redirect?from=" + Escape(from) + "&to=" + Escape(to));
}

void TestServer::Reset()
{
    Control("POST", "reset");
}

void TestServer::AddHeader(const std::string& path, const std::string& name,
                           const std::string& value)
{
    Control("PUT",
            "header?path=" + Escape(path) + "&name=" + Escape(name) + "&value=" + Escape(value));
}

void TestServer::Fault(const std::string& path, const std::string& kind, const std::string& value,
                       int times, const std::string& method)
{
    // Path and value are escaped while kind and method go in as given; times and method are added
    // only when set, so the defaults mean every request and any method.
    std::string query = "fault?path=" + Escape(path) + "&kind=" + kind + "&value=" + Escape(value);
    if (times > 0)
        query += "&times=" + std::to_string(times);
    if (!method.empty())
        query += "&method=" + method;
    Control("PUT", query);
}

void TestServer::CollectorStatus(const std::string& status)
{
    Control("PUT", "collector?status=" + status);
}

std::vector<std::string> TestServer::Collected() const
{
    Json::Value list;
    std::istringstream in(Control("GET", "collected"));
    in >> list;
    std::vector<std::string> batches;
    for (const auto& batch : list)
        batches.push_back(batch.asString());
    return batches;
}

void TestServer::LocationReplies(const std::vector<std::pair<std::string, double>>& replies)
{
    Json::Value list(Json::arrayValue);
    // Sent as a JSON array of objects, for example [{"body":"x","delay":0.5}] for one reply of x
    // after half a second.
    for (const auto& [body, delay] : replies) {
        Json::Value reply;
        reply["body"] = body;
        reply["delay"] = delay;
        list.append(reply);
    }
    Control("PUT", "location", Json::writeString(Json::StreamWriterBuilder(), list));
}

void TestServer::ThemeReplies(const std::vector<std::string>& replies)
{
    Json::Value list(Json::arrayValue);
    for (const auto& reply : replies)
        list.append(reply);
    Control("PUT", "theme", Json::writeString(Json::StreamWriterBuilder(), list));
}

std::vector<TestServer::Request> TestServer::Requests() const
{
    const std::string text = Control("GET", "requests");
    Json::Value list;
    std::istringstream in(text);
    in >> list;
    std::vector<Request> requests;
    // A header the request lacked becomes an empty string and a missing valid flag false, because
    // get supplies those defaults.
    for (const auto& entry : list)
        requests.push_back({entry["method"].asString(), entry["path"].asString(),
                            entry["headers"].get("Range", "").asString(),
                            entry["headers"].get("If-Range", "").asString(),
                            entry.get("valid", false).asBool(), entry.get("body", "").asString(),
                            entry["headers"].get("User-Agent", "").asString(),
                            entry["headers"].get("Content-Type", "").asString()});
    return requests;
}

TestServer::RawListener TestServer::Raw() const
{
    Json::Value reply;
    std::istringstream in(Control("GET", "raw"));
    in >> reply;
    std::string received;
    // The server reports received bytes as characters 0 to 255: byte 0xE9 arrives as é in UTF-8,
    // decodes to one wide character 0xE9 and is narrowed back to that byte.
    for (const wchar_t c : test::Wide(reply["received"].asString()))
        received.push_back(static_cast<char>(c)); // Latin-1: one byte a character
    return {reply["port"].asInt(), received};
}

std::string TestServer::Generated(std::size_t size)
{
    std::string bytes(size, '\0');
    // Must match the server's generator byte for byte: byte 1 is 7 and byte 251 is (1757 + 1) %
    // 256 = 222; the i / 251 term makes bytes 256 apart always differ.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return bytes;
}

std::vector<ServerFault> StallingFaults(const std::string& path)
{
    // Each fault is given times 1, so it hits only one request of path.
    return {
        {"a request that is never answered",
         [path](auto& s) {
             s.Fault(path, "stall", "30", 1);
         }},
        {"a body that stops in the middle",
         [path](auto& s) {
             s.Fault(path, "hang_after", "1000", 1);
         }},
        {"a body that trickles",
         [path](auto& s) {
             s.Fault(path, "trickle", "0.4", 1);
         }},
    };
}

} // namespace test
