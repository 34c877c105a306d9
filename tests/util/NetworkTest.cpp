/*
 * Drives Utils::CheckNetwork against a fake network-manager service on the system bus. It checks
 * the connectivity word returned and the raw log entry written for each reported state, and the
 * result when the service or the whole bus is missing.
 */
#include "util/Network.h"

#include "platform/FakeNetworkManager.h"
#include "platform/SystemInfo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(NetworkTest, TheConnectivityWordAndItsLogEntriesForEachServiceState)
{
    test::FakeNetworkManager networkManager;
    ASSERT_TRUE(networkManager.IsRunning());
    struct Case {
        std::uint32_t state;
        std::uint32_t word;
        std::string log;
    };
    // States 2 and 3 give the same word and entry; state 0 yields a word of zero and no entry.
    const Case cases[] = {
        {4, 0x40, ""},                                  // full
        {1, 0x00010000, "GetConnectivity 0"},           // none
        {2, 0x00020020, "get_IsConnectedToInternet:0"}, // portal
        {3, 0x00020020, "get_IsConnectedToInternet:0"}, // limited
        {0, 0, ""},                                     // unknown: did not run
    };
    for (const auto& c : cases) {
        networkManager.SetState(c.state);
        test::DebugCapture capture;
        EXPECT_EQ(Utils::CheckNetwork(), c.word) << c.state;
        const auto entries = capture.Entries();
        if (c.log.empty()) {
            EXPECT_TRUE(entries.empty()) << c.state;
            continue;
        }
        ASSERT_EQ(entries.size(), 1u) << c.state;
        EXPECT_NE(entries[0].find("(Utils::CheckNetwork)"), std::string::npos) << entries[0];
        // The entry ends with the text itself; taking two more characters includes the ": " before
        // it, and no CRLF follows.
        EXPECT_EQ(entries[0].substr(entries[0].size() - c.log.size() - 2), ": " + c.log)
            << "raw entry without line end";
    }
}

TEST(NetworkTest, WithoutAConnectivityServiceTheProbeCountsAsConnected)
{
    test::FakeNetworkManager networkManager;
    ASSERT_TRUE(networkManager.IsRunning());
    networkManager.Vanish();
    test::DebugCapture capture;
    EXPECT_FALSE(platform::ProbeConnectivity()) << "a bus without the service";
    EXPECT_EQ(Utils::CheckNetwork(), 0u);

    // Pointing the bus address at a socket that is not there makes the bus itself unreachable,
    // which CheckNetwork also answers with zero and no log entry.
    test::ScopedEnv noBus(L"DBUS_SYSTEM_BUS_ADDRESS", L"unix:path=/nonexistent/bus");
    EXPECT_EQ(Utils::CheckNetwork(), 0u) << "no bus at all";
    EXPECT_TRUE(capture.Entries().empty());
}

} // namespace
