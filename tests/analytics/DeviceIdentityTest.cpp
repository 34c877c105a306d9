/*
 * Tests how the device identity is kept in an INI file. The first load creates the file with a
 * fresh uppercase version-4 UUID as distinct id, an empty user id and URL, and isLogined=NG; later
 * loads read the same id back. It also covers the uninstall section written into that file and
 * finding the identity file's path through a Set.ini beside the executable. It also covers
 * creating folders level by level and the seeded random fallback for ids.
 */
#include "analytics/DeviceIdentity.h"

#include "analytics/DebugLogFile.h"
#include "analytics/DeviceEnvironment.h"
#include "platform/ProfileIni.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

using namespace usage_analytics;

// Reads one INI value. "(missing)" is the default, so an absent key is told apart from an empty
// one.
std::string Value(const std::wstring& file, const wchar_t* section, const wchar_t* key)
{
    return test::Utf8(platform::GetProfileString(file, section, key, L"(missing)", 260));
}

TEST(DeviceIdentityTest, AMissingIdentityFileIsCreatedWithAFreshDistinctId)
{
    test::TempDir dir;
    const std::string file = test::Utf8(dir / L"Pelinora.downloader_ZQSConfigure.ini");
    IdentityValues state;
    LoadIdentity(state, file);
    // The pattern demands uppercase hex, 4 as the version digit and 8, 9, A or B as the variant
    // digit.
    EXPECT_TRUE(std::regex_match(
        state.distinctId,
        std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << state.distinctId;
    const std::wstring wide = dir / L"Pelinora.downloader_ZQSConfigure.ini";
    EXPECT_EQ(Value(wide, L"Base", L"DistinctId"), state.distinctId);
    EXPECT_EQ(Value(wide, L"Base", L"UserId"), "");
    EXPECT_EQ(Value(wide, L"Base", L"URL"), "");
    EXPECT_EQ(Value(wide, L"Base", L"isLogined"), "NG");
    EXPECT_FALSE(state.loggedIn);

    // Writing the UninstallInfo section into the same file must leave the Base section's
    // DistinctId as it was, which the second load confirms.
    SaveUninstallInfo(file, "TovanelSetup", "Pelinora.downloader", "1.7.20");
    EXPECT_EQ(Value(wide, L"UninstallInfo", L"AppName"), "Pelinora.downloader");
    IdentityValues again;
    LoadIdentity(again, file);
    EXPECT_EQ(again.distinctId, state.distinctId) << "kept across runs";
}

TEST(DeviceIdentityTest, OnlyAnExactOkMeansLoggedInAndValuesAreCutTo127Bytes)
{
    struct Case {
        const char* line;
        bool loggedIn;
    };
    // Only the exact text OK counts as logged in. Lowercase, a quoted value with a trailing space,
    // or a longer word all read as logged out.
    const Case cases[] = {{"isLogined=OK", true},
                          {"isLogined=ok", false},
                          {"isLogined=\"OK \"", false},
                          {"isLogined=NG", false},
                          {"isLogined=OKAY", false}};
    test::TempDir dir;
    const std::wstring file = dir / L"id.ini";
    for (const auto& c : cases) {
        // The 200-byte user id comes back as its first 127 bytes, while the URL and distinct id
        // come back exactly as stored.
        test::WriteFile(file, std::string("[Base]\nDistinctId=ABC\nUserId=") +
                                  std::string(200, 'u') + "\n" + c.line +
                                  "\nURL=http://c/sa?project=pc\n");
        IdentityValues state;
        LoadIdentity(state, test::Utf8(file));
        EXPECT_EQ(state.loggedIn, c.loggedIn) << c.line;
        EXPECT_EQ(state.userId, std::string(127, 'u'));
        EXPECT_EQ(state.storedServerUrl, "http://c/sa?project=pc");
        EXPECT_EQ(state.distinctId, "ABC");
    }
}

TEST(DeviceIdentityTest, SetIniBesideTheExecutableNamesTheIdentityFile)
{
    test::TempDir dir;
    const std::string executable = test::Utf8(dir / L"TovanelSetup");
    EXPECT_EQ(ReadSetIniIdentityPath(executable), "") << "no Set.ini";
    // The Install value mixes backslashes and slashes, and the reader turns each one into the
    // platform's separator.
    test::WriteFile(dir / L"Set.ini",
                    "[Install]\nZQUsageAnalyticsIni=\\opt\\data/ZQUsageAnalytics.ini\n");
    // Either separator is read as the system's own.
#ifdef _WIN32
    EXPECT_EQ(ReadSetIniIdentityPath(executable), "\\opt\\data\\ZQUsageAnalytics.ini");
#else
    EXPECT_EQ(ReadSetIniIdentityPath(executable), "/opt/data/ZQUsageAnalytics.ini");
#endif
    EXPECT_EQ(ReadSetIniIdentityPath(""), "");
}

TEST(DeviceIdentityTest, FoldersAreMadeLevelByLevel)
{
    test::TempDir dir;
    // The trailing slash is accepted and both missing levels are created. Asking again for an
    // existing folder also succeeds.
    EXPECT_TRUE(EnsureFolder(test::Utf8(dir / L"ZQLocal/Pelinora.downloader/")));
    EXPECT_TRUE(test::Exists(dir / L"ZQLocal/Pelinora.downloader"));
    EXPECT_TRUE(EnsureFolder(test::Utf8(dir / L"ZQLocal")));
    test::WriteFile(dir / L"file", "x");
    // A level that already exists as a file makes creation fail.
    EXPECT_FALSE(EnsureFolder(test::Utf8(dir / L"file/sub")));
}

TEST(DeviceIdentityTest, TheRandomFallbackIsTheSameInEveryProcess)
{
    // A default-constructed mt19937 is seeded with 5489, so both engines yield the same first id.
    // The fallback is therefore repeatable from process to process, while later draws from one
    // engine move on.
    std::mt19937 first;
    std::mt19937 second(5489u);
    const std::string id = RandomDistinctId(first);
    EXPECT_EQ(id, RandomDistinctId(second)) << "a default engine starts where 5489 starts it";
    EXPECT_NE(RandomDistinctId(first), id) << "later draws differ";
    // Unlike the loaded UUID, this id is lowercase, and the pattern leaves the widths of its
    // first, second and last groups open.
    EXPECT_TRUE(std::regex_match(
        id, std::regex("[0-9a-f]+-[0-9a-f]+-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]+")))
        << id;
}

} // namespace
