/*
 * Runs DownloadUrlToFile against a local test server that serves a generated 100000-byte file, and
 * checks the code each way of ending returns. A case can fault the server, refuse from the
 * progress callback or ask to cancel. Whatever the outcome, no ".download" partial file may
 * remain. The final file must exist only on success, with the served bytes. A second test runs
 * each stalling fault from the support code and expects one timeout, then a complete retry.
 */
#include "platform/UrlDownload.h"

#include "support/TestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

TEST(UrlDownloadTest, EveryEndHasItsCodeAndOnlyACompleteFileAppears)
{
    // One scenario: setUp alters the server after the file is put, progress (when set) answers
    // each report, cancel is what the cancel callback returns, and result is the expected code.
    struct Case {
        const char* name;
        std::function<void(test::TestServer&)> setUp;
        std::function<bool(std::uint64_t, std::uint64_t)> progress; // null: none
        bool cancel;
        std::int32_t result;
    };
    // Builds a setUp that injects one fault of the given kind and value into the server's handling
    // of "/pkg.exe".
    const auto fault = [](const char* kind, const char* value) {
        return [kind, value](test::TestServer& server) {
            server.Fault("/pkg.exe", kind, value);
        };
    };
    const Case cases[] = {
        {"complete", nullptr, nullptr, false, platform::kDownloadOk},
        {"not there", [](test::TestServer& server) { server.Reset(); }, nullptr, false,
         platform::kDownloadObjectNotFound},
        {"a server error", fault("status", "500"), nullptr, false, platform::kDownloadFailure},
        {"a connection closed early", fault("drop_after", "30000"), nullptr, false,
         platform::kDownloadFailure},
        {"refused by the progress", nullptr, [](std::uint64_t, std::uint64_t) { return false; },
         false, platform::kDownloadAborted},
        {"cancelled", nullptr, nullptr, true, platform::kDownloadAborted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestServer server;
        server.PutGeneratedFile("/pkg.exe", 100000);
        if (c.setUp)
            c.setUp(server);
        test::TempDir dir;
        // Keeps the latest (received, total) report, so a successful transfer can be checked to
        // have reported the whole size last.
        std::optional<std::pair<std::uint64_t, std::uint64_t>> last;
        const auto result = platform::DownloadUrlToFile(
            server.WideUrl("/pkg.exe"), dir / L"pkg.exe",
            [&](std::uint64_t received, std::uint64_t total) {
                last.emplace(received, total);
                // Without a case-specific callback the wrapper always lets the transfer continue.
                return c.progress ? c.progress(received, total) : true;
            },
            [&] { return c.cancel; }, 10);
        EXPECT_EQ(result, c.result);
        // Holds on every path, including failures, so an interrupted transfer never leaves its
        // partial file behind.
        EXPECT_FALSE(test::Exists(dir / L"pkg.exe.download")) << "no partial file is left";
        if (result != platform::kDownloadOk) {
            EXPECT_FALSE(test::Exists(dir / L"pkg.exe"));
            continue;
        }
        EXPECT_TRUE(test::ReadFile(dir / L"pkg.exe") == test::TestServer::Generated(100000));
        ASSERT_TRUE(last.has_value());
        // The last report for a complete download must be 100000 of 100000.
        EXPECT_EQ(*last, std::make_pair(std::uint64_t{100000}, std::uint64_t{100000}));
    }

    // Nobody listens at the address.
    int port = 0;
    {
        // The server is destroyed when this block ends, so its port then has no listener and
        // connecting to it must fail.
        test::TestServer gone;
        port = gone.Port();
    }
    test::TempDir dir;
    EXPECT_EQ(platform::DownloadUrlToFile(
                  L"http://127.0.0.1:" + std::to_wstring(port) + L"/x", dir / L"x", nullptr,
                  [] { return false; }, 10),
              platform::kDownloadCannotConnect);
}

TEST(UrlDownloadTest, ATransferWithoutProgressEndsAfterTheStallTime)
{
    for (const auto& fault : test::StallingFaults("/pkg.exe")) {
        SCOPED_TRACE(fault.name);
        test::TestServer server;
        server.PutGeneratedFile("/pkg.exe", 100000);
        fault.apply(server);
        test::TempDir dir;
        const auto download = [&] {
            return platform::DownloadUrlToFile(
                server.WideUrl("/pkg.exe"), dir / L"pkg.exe", nullptr, [] { return false; }, 1);
        };
        EXPECT_EQ(download(), platform::kDownloadTimedOut);
        EXPECT_FALSE(test::Exists(dir / L"pkg.exe"));
        // Against the same server and folder, a second attempt must finish, so the timed-out one
        // left nothing behind that blocks a retry.
        ASSERT_EQ(download(), platform::kDownloadOk);
        EXPECT_TRUE(test::ReadFile(dir / L"pkg.exe") == test::TestServer::Generated(100000));
    }
}

} // namespace
