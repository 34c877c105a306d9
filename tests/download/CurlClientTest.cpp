/*
 * Drives CurlClient against a local test::TestServer that records every request and can inject
 * faults. Each Start() is one attempt: a HEAD probe, then a GET written to Destination() plus
 * ".part", which is renamed onto the destination once complete. Each attempt returns a CURLcode or
 * CurlClient::kSizeUnknown. A later Start() on the same client resumes from the part file with
 * Range and If-Range only when the probe gave a validator and the part is a shorter prefix;
 * otherwise it starts over. Other tests cover redirect scheme limits, stall timeouts,
 * cancellation, and the once-per-second progress callback and log.
 */
#include "download/CurlClient.h"

#include "support/TestServer.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

// 3145851 bytes, not a multiple of 1 MiB, so a drop after 1048576 bytes leaves a remainder of
// 2097275 bytes to resume.
constexpr std::size_t kSize = 3 * 1024 * 1024 + 123;

class CurlClientTest : public ::testing::Test {
protected:
    test::TestServer m_Server;
    test::TempDir m_Dir;
    std::wstring Destination() const { return m_Dir / L"__Package_Pelinora.exe"; }
    // The client keeps unfinished bytes in this sibling file; the tests check that it is gone
    // after success or a discarded attempt.
    std::wstring Part() const { return Destination() + L".part"; }

    // Drops HEAD probes so that tests can count and inspect only the transfer requests.
    std::vector<test::TestServer::Request> Gets() const
    {
        std::vector<test::TestServer::Request> gets;
        for (const auto& request : m_Server.Requests())
            if (request.method == "GET")
                gets.push_back(request);
        return gets;
    }
};

TEST_F(CurlClientTest, ResumesAfterADroppedConnectionWithTheRemainingRange)
{
    m_Server.PutGeneratedFile("/pkg.exe", kSize);
    // The server cuts the connection after 1048576 bytes; the second Start succeeding shows the
    // cut is not repeated.
    m_Server.Fault("/pkg.exe", "drop_after", "1048576", 1);
    CurlClient client(m_Server.WideUrl("/pkg.exe"), Destination(), nullptr, nullptr);

    // The first attempt ends with CURLE_PARTIAL_FILE and keeps exactly the received 1048576 bytes
    // in the part file.
    EXPECT_EQ(client.Start(), CURLE_PARTIAL_FILE);
    EXPECT_EQ(test::ReadFile(Part()).size(), 1048576u);
    EXPECT_EQ(client.Start(), CURLE_OK);

    EXPECT_EQ(test::ReadFile(Destination()), test::TestServer::Generated(kSize));
    EXPECT_FALSE(test::Exists(Part()));
    const auto requests = m_Server.Requests();
    // The resume attempt reuses the first probe's length and ETag, so only one HEAD is sent.
    ASSERT_EQ(requests.size(), 3u) << "one probe, two GETs";
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[1].range, "");
    // The range starts at the byte count already on disk, asking for the remaining 2097275 bytes.
    EXPECT_EQ(requests[2].range, "bytes=1048576-");
    EXPECT_EQ(requests[2].ifRange, "\"v1\"") << "resumption is guarded by the probe's ETag";
}

// The probe follows the redirect itself, so the server sees two HEADs and the GET targets the
// final path directly.
TEST_F(CurlClientTest, TheGetGoesStraightToWhereTheProbeWasRedirected)
{
    m_Server.PutGeneratedFile("/files/pkg.exe", 1000);
    m_Server.Redirect("/redirect/ver1/Pelinora/download_silent/1.0/installer/123456",
                      "/files/pkg.exe");
    CurlClient client(
        m_Server.WideUrl("/redirect/ver1/Pelinora/download_silent/1.0/installer/123456"),
        Destination(), nullptr, nullptr);
    ASSERT_EQ(client.Start(), CURLE_OK);
    const auto requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method + " " + requests[0].path,
              "HEAD /redirect/ver1/Pelinora/download_silent/1.0/installer/123456");
    EXPECT_EQ(requests[1].method + " " + requests[1].path, "HEAD /files/pkg.exe");
    EXPECT_EQ(requests[2].method + " " + requests[2].path, "GET /files/pkg.exe");
}

// A local file's address: file:///home/u/x, file:///C:/Users/u/x.
std::wstring FileUrl(std::wstring path)
{
#ifdef _WIN32
    // Windows paths use backslashes and start with a drive letter, so they become forward slashes
    // after three slashes; POSIX paths already begin with a slash and need only two.
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return L"file:///" + path;
#else
    return L"file://" + path;
#endif
}

TEST_F(CurlClientTest, ARedirectNeverLeavesTheWeb)
{
    // A server's answer must not turn the download into a read of a local file, or into bytes
    // sent to another service; a package address configured as a local file is the user's own.
    test::WriteFile(m_Dir / L"secret", "a local secret");
    // The raw listener keeps any bytes sent to its port, so an empty received buffer at the end
    // proves no gopher or dict request was made.
    const test::TestServer::RawListener raw = m_Server.Raw();
    const std::string rawHost = "127.0.0.1:" + std::to_string(raw.port);
    // Each redirect points to a non-HTTP scheme; following one would read the local file or send
    // commands to the raw listener.
    m_Server.Redirect("/to-file", test::Utf8(FileUrl(m_Dir / L"secret")));
    m_Server.Redirect("/to-gopher", "gopher://" + rawHost + "/_FLUSHALL%0D%0A");
    m_Server.Redirect("/to-dict", "dict://" + rawHost + "/SET%20owned%201");
    for (const char* path : {"/to-file", "/to-gopher", "/to-dict"}) {
        CurlClient client(m_Server.WideUrl(path), Destination(), nullptr, nullptr);
        // Each such redirect must fail the attempt and leave no destination file.
        EXPECT_NE(client.Start(), CURLE_OK) << path;
        EXPECT_FALSE(test::Exists(Destination())) << path;
    }
    EXPECT_EQ(m_Server.Raw().received, "");

    // A file URL given directly to the constructor is still fetched; the scheme limit applies only
    // to where a server redirects.
    CurlClient local(FileUrl(m_Dir / L"secret"), Destination(), nullptr, nullptr);
    EXPECT_EQ(local.Start(), CURLE_OK);
    EXPECT_EQ(test::ReadFile(Destination()), "a local secret");
}

// Without a Content-Length a complete file cannot be told from a short one. Each attempt therefore
// stops after its own probe with kSizeUnknown, sends no GET and creates no part file.
TEST_F(CurlClientTest, WithoutALengthEveryAttemptFailsWithoutTouchingThePartFile)
{
    m_Server.PutGeneratedFile("/pkg.exe", 1000);
    m_Server.Fault("/pkg.exe", "no_length");
    CurlClient client(m_Server.WideUrl("/pkg.exe"), Destination(), nullptr, nullptr);
    EXPECT_EQ(client.Start(), CurlClient::kSizeUnknown);
    EXPECT_EQ(client.Start(), CurlClient::kSizeUnknown);
    EXPECT_FALSE(test::Exists(Part()));
    EXPECT_TRUE(Gets().empty());
    EXPECT_EQ(m_Server.Requests().size(), 2u) << "a probe per attempt";
}

// A zero-length part gives nothing to resume, so the GET carries no Range, and the finished
// download replaces the older destination.
TEST_F(CurlClientTest, AnEmptyPartFileStartsWithoutARangeAndTheDestinationIsReplaced)
{
    m_Server.PutGeneratedFile("/pkg.exe", 5000);
    test::WriteFile(Part(), "");
    test::WriteFile(Destination(), "an older package");
    CurlClient client(m_Server.WideUrl("/pkg.exe"), Destination(), nullptr, nullptr);
    ASSERT_EQ(client.Start(), CURLE_OK);
    EXPECT_EQ(test::ReadFile(Destination()), test::TestServer::Generated(5000));
    ASSERT_EQ(Gets().size(), 1u);
    EXPECT_EQ(Gets()[0].range, "");
}

// A part already as long as the probed size is renamed into place without any GET.
TEST_F(CurlClientTest, ACompletePartFileIsPutInPlaceWithoutAGet)
{
    m_Server.PutGeneratedFile("/pkg.exe", 5000);
    test::WriteFile(Part(), test::TestServer::Generated(5000));
    CurlClient client(m_Server.WideUrl("/pkg.exe"), Destination(), nullptr, nullptr);
    ASSERT_EQ(client.Start(), CURLE_OK);
    EXPECT_EQ(test::ReadFile(Destination()), test::TestServer::Generated(5000));
    EXPECT_FALSE(test::Exists(Part()));
    EXPECT_TRUE(Gets().empty());
}

// A 6000-byte part cannot be a prefix of a 5000-byte file, so it is discarded and the GET has no
// Range.
TEST_F(CurlClientTest, APartFileLongerThanTheFileStartsOver)
{
    m_Server.PutGeneratedFile("/pkg.exe", 5000);
    test::WriteFile(Part(), std::string(6000, 'x'));
    CurlClient client(m_Server.WideUrl("/pkg.exe"), Destination(), nullptr, nullptr);
    ASSERT_EQ(client.Start(), CURLE_OK);
    EXPECT_EQ(test::ReadFile(Destination()), test::TestServer::Generated(5000));
    ASSERT_EQ(Gets().size(), 1u);
    EXPECT_EQ(Gets()[0].range, "");
}

// In each case the first attempt stops at 1000000 bytes, and then the resume is broken. The second
// attempt must return the listed code and delete the part file, so the third starts over and
// matches the server's current content.
TEST_F(CurlClientTest, AServerThatCannotResumeMakesTheNextAttemptStartOver)
{
    struct Case {
        const char* name;
        std::function<void(test::TestServer&)> breakResume;
        // The code the second, broken attempt must return.
        int failure;
        // The content the third, fresh attempt must produce.
        std::string expected;
    };
    const std::string original = test::TestServer::Generated(kSize);
    const Case cases[] = {
        {"range ignored", [](auto& s) { s.Fault("/pkg.exe", "ignore_range", "", 1); },
         CURLE_RANGE_ERROR, original},
        {"range not satisfiable", [](auto& s) { s.Fault("/pkg.exe", "status", "416", 1); },
         CURLE_HTTP_RETURNED_ERROR, original},
        {"file changed on the server",
         [](auto& s) { s.PutFile("/pkg.exe", std::string(kSize, 'n'), "\"v2\""); },
         CURLE_RANGE_ERROR, std::string(kSize, 'n')},
        // The whole new file is as long as the part: libcurl takes it for "already complete".
        {"file changed to one as long as the part",
         [](auto& s) { s.PutFile("/pkg.exe", std::string(1000000, 'n'), "\"v2\""); },
         CURLE_RANGE_ERROR, std::string(1000000, 'n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server and folder per case keep one case's faults and files out of the next.
        test::TestServer server;
        server.PutGeneratedFile("/pkg.exe", kSize);
        server.Fault("/pkg.exe", "drop_after", "1000000", 1);
        test::TempDir dir;
        const std::wstring destination = dir / L"pkg.exe";
        CurlClient client(server.WideUrl("/pkg.exe"), destination, nullptr, nullptr);
        ASSERT_EQ(client.Start(), CURLE_PARTIAL_FILE);
        c.breakResume(server);
        EXPECT_EQ(client.Start(), c.failure);
        EXPECT_FALSE(test::Exists(destination + L".part")) << "nothing left to splice onto";
        ASSERT_EQ(client.Start(), CURLE_OK);
        // Comparing with == inside EXPECT_TRUE keeps gtest from printing the multi-megabyte
        // strings on a mismatch.
        EXPECT_TRUE(test::ReadFile(destination) == c.expected) << "byte-identical";
    }
}

TEST_F(CurlClientTest, AFileOfAnotherLengthThanTheProbedOneIsAFailedAttempt)
{
    // The reply announces (and sends) fewer bytes than the probe reported.
    m_Server.PutGeneratedFile("/pkg.exe", kSize);
    // The truncation hits only one GET, so the probe still reports kSize. The length mismatch
    // fails the attempt and removes the short part, and the next GET starts without a Range.
    m_Server.Fault("/pkg.exe", "truncate", "1000", 1, "GET");
    CurlClient client(m_Server.WideUrl("/pkg.exe"), Destination(), nullptr, nullptr);
    EXPECT_EQ(client.Start(), CURLE_PARTIAL_FILE);
    EXPECT_FALSE(test::Exists(Part())) << "the short file is discarded";
    EXPECT_FALSE(test::Exists(Destination()));
    ASSERT_EQ(client.Start(), CURLE_OK);
    EXPECT_TRUE(test::ReadFile(Destination()) == test::TestServer::Generated(kSize));
    EXPECT_EQ(Gets().back().range, "");
}

TEST_F(CurlClientTest, WithoutAValidatorAPartFileIsNeverResumed)
{
    // No ETag and no Last-Modified: nothing tells whether the file changed between attempts.
    m_Server.PutFile("/pkg.exe", std::string(kSize, 'a'), "");
    m_Server.Fault("/pkg.exe", "drop_after", "1000000", 1);
    CurlClient client(m_Server.WideUrl("/pkg.exe"), Destination(), nullptr, nullptr);
    ASSERT_EQ(client.Start(), CURLE_PARTIAL_FILE);
    // The content changes between attempts with nothing to reveal it; the second attempt must
    // fetch all of the new bytes rather than append them to the old prefix.
    m_Server.PutFile("/pkg.exe", std::string(kSize, 'b'), "");
    ASSERT_EQ(client.Start(), CURLE_OK);
    EXPECT_TRUE(test::ReadFile(Destination()) == std::string(kSize, 'b')) << "not spliced";
    EXPECT_EQ(Gets().back().range, "") << "the second attempt starts over";
}

TEST_F(CurlClientTest, ATransferWithoutProgressFailsAfterTheStallTime)
{
    // Each stalling fault stops progress; with SetStallTimeout(1) the attempt returns
    // CURLE_OPERATION_TIMEDOUT, yet the next Start on the same client still completes all 100000
    // bytes.
    for (const auto& fault : test::StallingFaults("/pkg.exe")) {
        SCOPED_TRACE(fault.name);
        test::TestServer server;
        server.PutGeneratedFile("/pkg.exe", 100000);
        fault.apply(server);
        test::TempDir dir;
        CurlClient client(server.WideUrl("/pkg.exe"), dir / L"pkg.exe", nullptr, nullptr);
        client.SetStallTimeout(1);
        EXPECT_EQ(client.Start(), CURLE_OPERATION_TIMEDOUT);
        ASSERT_EQ(client.Start(), CURLE_OK) << "the next attempt goes on";
        EXPECT_TRUE(test::ReadFile(dir / L"pkg.exe") == test::TestServer::Generated(100000));
    }
}

// A 500 reply and a missing path both map to CURLE_HTTP_RETURNED_ERROR, and neither creates a
// destination file.
TEST_F(CurlClientTest, HttpErrorsFailTheAttempt)
{
    m_Server.PutGeneratedFile("/pkg.exe", 100);
    m_Server.Fault("/pkg.exe", "status", "500");
    CurlClient client(m_Server.WideUrl("/pkg.exe"), Destination(), nullptr, nullptr);
    EXPECT_EQ(client.Start(), CURLE_HTTP_RETURNED_ERROR);
    CurlClient missing(m_Server.WideUrl("/missing.exe"), m_Dir / L"other.exe", nullptr, nullptr);
    EXPECT_EQ(missing.Start(), CURLE_HTTP_RETURNED_ERROR);
    EXPECT_FALSE(test::Exists(Destination()));
}

TEST_F(CurlClientTest, CancellingStopsTheTransferAtTheNextProgressReport)
{
    m_Server.PutGeneratedFile("/pkg.exe", 1000);
    // The GET stalls, so no data arrives before the first progress report.
    m_Server.Fault("/pkg.exe", "stall", "5", 0, "GET");
    std::unique_ptr<CurlClient> client;
    int reports = 0;
    client = std::make_unique<CurlClient>(
        m_Server.WideUrl("/pkg.exe"), Destination(),
        [&](void* owner, double, double reserved, double) {
            EXPECT_EQ(owner, &reports);
            EXPECT_EQ(reserved, 0.0);
            ++reports;
            client->Cancel();
        },
        &reports);
    // The GET stalls; its first progress report cancels it.
    EXPECT_EQ(client->Start(), CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(reports, 1);
    // Destroying the client after the cancelled attempt must remove its part file.
    client.reset();
    EXPECT_FALSE(test::Exists(Part())) << "the destructor deletes the part file";
}

TEST_F(CurlClientTest, ProgressIsReportedAndLoggedAtMostOncePerSecond)
{
    test::DebugCapture capture;
    std::vector<double> percents;
    CurlClient client(
        L"http://127.0.0.1:1/x", Destination(),
        [&](void*, double, double, double percent) { percents.push_back(percent); }, nullptr);
    // Arguments follow libcurl's progress order (total, downloaded, upload total, uploaded);
    // 1048576 of 4194304 gives 25 percent, and the second call within the same second is dropped.
    EXPECT_EQ(CurlClient::ProgressCallback(&client, 4 * 1048576, 1048576, 0, 0), 0);
    EXPECT_EQ(CurlClient::ProgressCallback(&client, 4 * 1048576, 2 * 1048576, 0, 0), 0);
    ASSERT_EQ(percents.size(), 1u) << "two calls in the same second make one report";
    EXPECT_DOUBLE_EQ(percents[0], 25.0);
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].find("(CurlClient::ProgressCallback)"), std::string::npos);
    // The log line shows downloaded then total in whole MiB, the percentage and a speed of zero.
    EXPECT_EQ(entries[0].substr(entries[0].find(">: ")),
              ">:  1M 4M   progress:25.000000%  speed:0.000000 \n");

    // With a total of zero no percentage exists, so neither the callback nor the log is used.
    CurlClient silent(L"http://127.0.0.1:1/x", m_Dir / L"y", nullptr, nullptr);
    test::DebugCapture quiet;
    EXPECT_EQ(CurlClient::ProgressCallback(&silent, 0, 0, 0, 0), 0);
    EXPECT_TRUE(quiet.Entries().empty()) << "no total, no progress entry";
}

// One successful attempt logs, in order: start, the HEAD result, the probed length, the GET result
// and end. Each entry is cut at its first '(' so that whatever precedes the function name is
// ignored.
TEST_F(CurlClientTest, EveryAttemptLogsItsStartResultAndEnd)
{
    m_Server.PutGeneratedFile("/pkg.exe", 10);
    test::DebugCapture capture;
    CurlClient client(m_Server.WideUrl("/pkg.exe"), Destination(), nullptr, nullptr);
    ASSERT_EQ(client.Start(), CURLE_OK);
    std::vector<std::string> messages;
    for (const auto& entry : capture.Entries())
        messages.push_back(entry.substr(entry.find('(')));
    const std::vector<std::string> expected = {"(CurlClient::Start)<", "(CurlClient::Head)<",
                                               "(CurlClient::GetDownloadFileLength)<",
                                               "(CurlClient::Start)<", "(CurlClient::Start)<"};
    ASSERT_EQ(messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(messages[i].rfind(expected[i], 0), 0u) << messages[i];
    EXPECT_NE(messages[0].find(">: start download\r\n"), std::string::npos);
    EXPECT_NE(messages[1].find(">: error:0:No error\r\n"), std::string::npos);
    EXPECT_NE(messages[3].find(">: error:0:No error\r\n"), std::string::npos);
    EXPECT_NE(messages[4].find(">: end download\r\n"), std::string::npos);
}

} // namespace
