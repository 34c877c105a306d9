#include "analytics/DeviceEnvironment.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

using namespace usage_analytics;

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

} // namespace
