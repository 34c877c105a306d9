#include "platform/UrlDownload.h"

#include "support/TestServer.h"
#include "support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(UrlDownloadTest, ATransferWithoutProgressEndsAfterTheStallTime)
{
    struct Case {
        const char* name;
        std::function<void(test::TestServer&)> stall;
    };
    const Case cases[] = {
        {"a request that is never answered",
         [](auto& s) {
             s.Fault("/pkg.exe", "stall", "30", 1);
         }},
        {"a body that stops in the middle",
         [](auto& s) {
             s.Fault("/pkg.exe", "hang_after", "1000", 1);
         }},
        {"a body that trickles",
         [](auto& s) {
             s.Fault("/pkg.exe", "trickle", "0.4", 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestServer server;
        server.PutGeneratedFile("/pkg.exe", 100000);
        c.stall(server);
        test::TempDir dir;
        const auto download = [&] {
            return platform::DownloadUrlToFile(
                server.WideUrl("/pkg.exe"), dir / L"pkg.exe", nullptr, [] { return false; }, 1);
        };
        EXPECT_EQ(download(), platform::kDownloadTimedOut);
        EXPECT_FALSE(test::Exists(dir / L"pkg.exe"));
        ASSERT_EQ(download(), platform::kDownloadOk);
        EXPECT_TRUE(test::ReadFile(dir / L"pkg.exe") == test::TestServer::Generated(100000));
    }
}

} // namespace
