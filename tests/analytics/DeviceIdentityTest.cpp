#include "analytics/DeviceIdentity.h"

#include "analytics/DebugLogFile.h"
#include "analytics/DeviceEnvironment.h"
#include "platform/ProfileIni.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

using namespace usage_analytics;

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
    const Case cases[] = {{"isLogined=OK", true},
                          {"isLogined=ok", false},
                          {"isLogined=\"OK \"", false},
                          {"isLogined=NG", false},
                          {"isLogined=OKAY", false}};
    test::TempDir dir;
    const std::wstring file = dir / L"id.ini";
    for (const auto& c : cases) {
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
    test::WriteFile(dir / L"Set.ini",
                    "[Install]\nZQUsageAnalyticsIni=\\opt\\data/ZQUsageAnalytics.ini\n");
    EXPECT_EQ(ReadSetIniIdentityPath(executable), "/opt/data/ZQUsageAnalytics.ini");
    EXPECT_EQ(ReadSetIniIdentityPath(""), "");
}

TEST(DeviceIdentityTest, FoldersAreMadeLevelByLevel)
{
    test::TempDir dir;
    EXPECT_TRUE(EnsureFolder(test::Utf8(dir / L"ZQLocal/Pelinora.downloader/")));
    EXPECT_TRUE(test::Exists(dir / L"ZQLocal/Pelinora.downloader"));
    EXPECT_TRUE(EnsureFolder(test::Utf8(dir / L"ZQLocal")));
    test::WriteFile(dir / L"file", "x");
    EXPECT_FALSE(EnsureFolder(test::Utf8(dir / L"file/sub")));
}

TEST(DeviceIdentityTest, TheRandomFallbackIsTheSameInEveryProcess)
{
    std::mt19937 first;
    std::mt19937 second(5489u);
    const std::string id = RandomDistinctId(first);
    EXPECT_EQ(id, RandomDistinctId(second)) << "a default engine starts where 5489 starts it";
    EXPECT_NE(RandomDistinctId(first), id) << "later draws differ";
    EXPECT_TRUE(std::regex_match(
        id, std::regex("[0-9a-f]+-[0-9a-f]+-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]+")))
        << id;
}

TEST(DeviceEnvironmentTest, WindowsVersionNames)
{
    EXPECT_EQ(WindowsVersionFromNumbers(10, 0, 19045), "10");
    EXPECT_EQ(WindowsVersionFromNumbers(6, 3, 9600), "8.1");
    EXPECT_EQ(WindowsVersionFromNumbers(11, 2, 0x10005), "11.2.5");
    EXPECT_FALSE(WindowsVersionFromNumbers(6, 1, 7601));
    struct Case {
        WindowsVersionInfo info;
        std::string name;
    };
    const Case cases[] = {
        {{4, 0, 1381, 2}, "NT4.0"},
        {{4, 0, 950, 1}, "95"},
        {{4, 10, 0, 1}, "98"},
        {{4, 90, 0, 1}, "WinMe"},
        {{5, 0, 2195}, "2K"},
        {{5, 1, 2600}, "XP"},
        {{5, 2, 3790, 2, true, true}, "XP64"},
        {{5, 2, 3790, 2, false, false, true}, "Server 2003 R2"},
        {{5, 2, 3790, 2, false}, "Server 2003"},
        {{6, 0, 6000}, "Vista"},
        {{6, 0, 6000, 2, false}, "Server 2008"},
        {{6, 1, 7601}, "7"},
        {{6, 1, 7601, 2, false}, "Server 2008 R2"},
        {{6, 2, 9200}, "8"},
        {{6, 2, 9200, 2, false}, "Server 2012"},
        {{3, 51, 1057}, "3.51.1057"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowsVersionFromInfo(c.info), c.name) << c.info.major << "." << c.info.minor;
}

TEST(DeviceEnvironmentTest, LocaleTextsFromTheGivenTextOrTheSystem)
{
    test::ScopedEnv all(L"LC_ALL", std::nullopt);
    test::ScopedEnv ctype(L"LC_CTYPE", std::nullopt);
    {
        test::ScopedEnv lang(L"LANG", L"de_DE.UTF-8");
        const LocaleTexts given = GetLocaleTexts("zh_CN");
        EXPECT_EQ(given.locale + "|" + given.language + "|" + given.country, "zh_CN|zh|CN");
        const LocaleTexts system = GetLocaleTexts("zh");
        EXPECT_EQ(system.locale + "|" + system.language + "|" + system.country, "de_DE|de|DE");
        const LocaleTexts replaced = GetLocaleTexts("_CN");
        EXPECT_EQ(replaced.locale, "de_DE") << "the system locale replaces all three";
    }
    test::ScopedEnv lang(L"LANG", L"C");
    const LocaleTexts kept = GetLocaleTexts("_CN");
    EXPECT_EQ(kept.locale + "|" + kept.language + "|" + kept.country, "_CN||CN");
    const LocaleTexts none = GetLocaleTexts("");
    EXPECT_EQ(none.locale + none.language + none.country, "");
}

TEST(DeviceEnvironmentTest, TheUserAgentNamesThisSystem)
{
    const OsNameAndVersion os = GetOsNameAndVersion();
    EXPECT_EQ(os.name, "Linux");
    EXPECT_EQ(BuildUserAgent(),
              "Mozilla/5.0(Linux " + os.version + "; Win" + (Is64BitWindows() ? "64;)" : "32;)"));
    EXPECT_TRUE(Is64BitWindows()) << "this machine is 64-bit";
}

TEST(DebugLogFileTest, EachWriteIsOneLineAndReadsBackAsARecord)
{
    test::TempDir dir;
    const std::string path = test::Utf8(dir / L"Pelinora_ZQSLog.txt");
    DebugLogFile log;
    log.Open(path);
    EXPECT_TRUE(test::Exists(dir / L"Pelinora_ZQSLog.txt")) << "created empty";
    log.Write("2024-03-07 09:05:03.003", "Task", "{\"a\":\"x\ty\r\nz\nw\"}");
    log.Write("2024-03-07 09:05:04.004", "Debug", "trackUserLoginProperty B");
    EXPECT_EQ(test::ReadFile(dir / L"Pelinora_ZQSLog.txt"),
              "2024-03-07 09:05:03.003\tTask\t{\"a\":\"x y z w\"}\n"
              "2024-03-07 09:05:04.004\tDebug\ttrackUserLoginProperty B\n");
    std::vector<DebugLogRecord> records;
    log.ReadLines(records, 0, 10);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].level, "Debug");
    EXPECT_EQ(records[0].message, "{\"a\":\"x y z w\"}");
    log.ReadLines(records, 1, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].time, "2024-03-07 09:05:04.004");
    log.Clear();
    EXPECT_EQ(test::ReadFile(dir / L"Pelinora_ZQSLog.txt"), "\n");
    log.ReadLines(records, 0, 10);
    EXPECT_TRUE(records.empty());
}

} // namespace
