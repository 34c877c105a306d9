#include "util/Network.h"

#include "platform/SystemInfo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

std::optional<platform::Connectivity> g_Answer;
std::optional<platform::Connectivity> Answer() {
    return g_Answer;
}

TEST(NetworkTest, TheConnectivityWordAndItsLogEntries) {
    struct Case {
        std::optional<platform::Connectivity> answer;
        std::uint32_t word;
        std::string log;
    };
    const Case cases[] = {
        {std::nullopt, 0, ""},
        {platform::Connectivity{0, false}, 0x00010000, "GetConnectivity 0"},
        {platform::Connectivity{0x10, false}, 0x00020010, "get_IsConnectedToInternet:0"},
        {platform::Connectivity{0x20, false}, 0x00020020, "get_IsConnectedToInternet:0"},
        {platform::Connectivity{0x40, true}, 0x40, ""},
    };
    for (const auto& c : cases) {
        test::DebugCapture capture;
        g_Answer = c.answer;
        EXPECT_EQ(Utils::CheckNetwork(&Answer), c.word);
        const auto entries = capture.Entries();
        if (c.log.empty()) {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_NE(entries[0].find("(Utils::CheckNetwork)"), std::string::npos) << entries[0];
        EXPECT_EQ(entries[0].substr(entries[0].size() - c.log.size() - 2), ": " + c.log)
            << "raw entry without line end";
    }
}

TEST(NetworkTest, WithoutAConnectivityServiceTheProbeCountsAsConnected) {
    test::ScopedEnv bus(L"DBUS_SYSTEM_BUS_ADDRESS", L"unix:path=/nonexistent/bus");
    test::DebugCapture capture;
    EXPECT_EQ(Utils::CheckNetwork(), 0u);
    EXPECT_TRUE(capture.Entries().empty());
}

} // namespace
