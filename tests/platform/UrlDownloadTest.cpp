#include "platform/UrlDownload.h"

#include "support/TestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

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
        ASSERT_EQ(download(), platform::kDownloadOk);
        EXPECT_TRUE(test::ReadFile(dir / L"pkg.exe") == test::TestServer::Generated(100000));
    }
}

} // namespace
