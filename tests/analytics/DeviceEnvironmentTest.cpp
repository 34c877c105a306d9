/*
 * Tests how the device environment is named. Windows version numbers, or a fuller version record,
 * become short release names. Locale text is split into locale, language and country, with the
 * system locale filling in when the given text lacks a part. The user agent is built from the OS
 * name and version and the 64-bit check.
 */
#include "analytics/DeviceEnvironment.h"

#include "platform/SystemInfo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <optional>
#include <regex>

namespace {

using namespace usage_analytics;

TEST(DeviceEnvironmentTest, WindowsVersionNames)
{
    // 10.0 gives "10" and 6.3 gives "8.1". Only the low 16 bits of the build show, so 0x10005
    // gives "11.2.5". For 6.1, the numbers alone give no name.
    EXPECT_EQ(WindowsVersionFromNumbers(10, 0, 19045), "10");
    EXPECT_EQ(WindowsVersionFromNumbers(6, 3, 9600), "8.1");
    EXPECT_EQ(WindowsVersionFromNumbers(11, 2, 0x10005), "11.2.5");
    EXPECT_FALSE(WindowsVersionFromNumbers(6, 1, 7601));
    struct Case {
        WindowsVersionInfo info;
        std::string name;
    };
    // The values after the build pick between names that share numbers. With 4.0, a fourth value
    // of 2 gives NT4.0 and 1 gives 95. At 5.2 and 6.x, a false fifth value gives the server name.
    // Numbers with no known name fall back to major.minor.build, as 3.51.1057 shows.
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
#ifdef _WIN32
    // The user's locale as the system keeps it.
    const platform::LocaleParts parts = platform::SystemLocaleParts();
    ASSERT_FALSE(parts.language.empty());
    const std::string systemLocale = parts.language + "_" + parts.country;
#else
    // LC_ALL and LC_CTYPE are unset so that LANG alone decides the system locale. The result is
    // de_DE, without the encoding suffix.
    test::ScopedEnv all(L"LC_ALL", std::nullopt);
    test::ScopedEnv ctype(L"LC_CTYPE", std::nullopt);
    std::optional<test::ScopedEnv> lang(std::in_place, L"LANG", L"de_DE.UTF-8");
    const std::string systemLocale = "de_DE";
#endif
    // A full language_country text is kept as given and split at the underscore.
    const LocaleTexts given = GetLocaleTexts("zh_CN");
    EXPECT_EQ(given.locale + "|" + given.language + "|" + given.country, "zh_CN|zh|CN");
    // A text with only a language is replaced by the system locale, which is split the same way.
    const LocaleTexts system = GetLocaleTexts("zh");
    EXPECT_EQ(system.locale + "|" + system.language + "|" + system.country,
              systemLocale + "|" + systemLocale.substr(0, systemLocale.find('_')) + "|" +
                  systemLocale.substr(systemLocale.find('_') + 1));
    // A text without a language is replaced whole, country included, and so is an empty text.
    const LocaleTexts replaced = GetLocaleTexts("_CN");
    EXPECT_EQ(replaced.locale, systemLocale) << "the system locale replaces all three";
    const LocaleTexts none = GetLocaleTexts("");
    EXPECT_EQ(none.locale, systemLocale);
#ifndef _WIN32
    // A system without a language of its own leaves the given text's parts.
    lang.emplace(L"LANG", L"C");
    // With LANG=C the system offers no language, so the given text stays. "_CN" keeps an empty
    // language and CN as its country, and an empty text stays empty in all three parts.
    const LocaleTexts kept = GetLocaleTexts("_CN");
    EXPECT_EQ(kept.locale + "|" + kept.language + "|" + kept.country, "_CN||CN");
    const LocaleTexts nothing = GetLocaleTexts("");
    EXPECT_EQ(nothing.locale + nothing.language + nothing.country, "");
#endif
}

TEST(DeviceEnvironmentTest, TheUserAgentNamesThisSystem)
{
    const OsNameAndVersion os = GetOsNameAndVersion();
#ifdef _WIN32
    EXPECT_EQ(os.name, "Windows");
#else
    EXPECT_EQ(os.name, "Linux");
#endif
    EXPECT_FALSE(os.version.empty());
    // The agent ends in "Win64;)" or "Win32;)" according to Is64BitWindows, on Linux as well as on
    // Windows.
    EXPECT_EQ(BuildUserAgent(), "Mozilla/5.0(" + os.name + " " + os.version + "; Win" +
                                    (Is64BitWindows() ? "64;)" : "32;)"));
    // This expects a 64-bit host, so on a 32-bit machine this check fails.
    EXPECT_TRUE(Is64BitWindows()) << "this machine is 64-bit";
}

} // namespace
