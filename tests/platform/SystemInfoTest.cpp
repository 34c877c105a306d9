#include "platform/SystemInfo.h"

#include "support/TestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(SystemInfoTest, DiskSpaceOfAnExistingFolderAndTheErrorOfAMissingOne)
{
    test::TempDir dir;
    platform::DiskSpace space;
    long error = 0;
    ASSERT_TRUE(platform::QueryDiskSpace(dir.Path(), space, error));
    EXPECT_GT(space.totalBytes, 0u);
    EXPECT_LE(space.freeBytesForCaller, space.totalFreeBytes);
    EXPECT_LE(space.totalFreeBytes, space.totalBytes);

    platform::DiskSpace untouched;
    EXPECT_FALSE(platform::QueryDiskSpace(dir / L"missing", untouched, error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(untouched.totalBytes, 0u);
}

TEST(SystemInfoTest, PlatformVersionComesFromOsRelease)
{
    struct Case {
        std::string content;
        std::wstring version;
    };
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", L"12"},
        {"VERSION_ID=24.04", L"24.04"},
        {"ID=arch\n", L""},
        {"XVERSION_ID=1\n", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::OsReleaseVersionId(c.content), c.version) << c.content;
    const platform::PlatformVersion version = platform::GetPlatformVersion();
    EXPECT_EQ(version.name, L"Linux");
    EXPECT_FALSE(version.version.empty());
}

TEST(SystemInfoTest, NetworkManagerStatesMapToNetworkListFlags)
{
    struct Case {
        std::uint32_t state;
        bool probed;
        std::uint32_t flags;
        bool internet;
    };
    const Case cases[] = {
        {0, false, 0, false},   {1, true, 0, false},   {2, true, 0x20, false},
        {3, true, 0x20, false}, {4, true, 0x40, true}, {77, false, 0, false},
    };
    for (const auto& c : cases) {
        const auto connectivity = platform::ConnectivityFromNetworkManager(c.state);
        ASSERT_EQ(connectivity.has_value(), c.probed) << c.state;
        if (connectivity) {
            EXPECT_EQ(connectivity->flags, c.flags) << c.state;
            EXPECT_EQ(connectivity->connectedToInternet, c.internet) << c.state;
        }
    }
}

TEST(SystemInfoTest, NoSystemBusMeansTheProbeDidNotRun)
{
    test::ScopedEnv bus(L"DBUS_SYSTEM_BUS_ADDRESS", L"unix:path=/nonexistent/bus");
    EXPECT_FALSE(platform::ProbeConnectivity());
}

TEST(SystemInfoTest, ElevationFollowsTheEffectiveUser)
{
    EXPECT_EQ(platform::IsProcessElevated(), geteuid() == 0);
}

} // namespace

namespace {

TEST(SystemInfoTest, ScreenSizeOfTheOffscreenDisplay)
{
    test::ScopedEnv driver(L"SDL_VIDEODRIVER", L"offscreen");
    const auto screen = platform::PrimaryScreenSize();
    ASSERT_TRUE(screen);
    EXPECT_GT(screen->width, 0);
    EXPECT_GT(screen->height, 0);
    test::ScopedEnv none(L"SDL_VIDEODRIVER", L"no-such-driver");
    EXPECT_FALSE(platform::PrimaryScreenSize());
}

} // namespace
