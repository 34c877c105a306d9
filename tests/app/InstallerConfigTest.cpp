/*
 * Tests InstallerConfig, which is built from the executable's path. It reads an INI file in the
 * same folder, falls back to built-in values for anything missing, and lets ApplyCommandLine
 * override values afterwards. Each case writes the file under an [Install] section in a temporary
 * folder and checks one conversion. Booleans count only a lowercase true, file numbers keep their
 * leading digits and become zero when unreadable or out of range, and ${ROUTE} placeholders in
 * URLs are resolved. ResolveRoute picks the route text from a version name.
 */
#include "app/InstallerConfig.h"

#include "BuildDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class InstallerConfigTest : public ::testing::Test {
protected:
    test::TempDir m_Dir;
    // The executable path serves only to locate the config file in its folder; no executable has
    // to exist there.
    std::wstring Executable() const { return m_Dir / L"TovanelSetup"; }

    InstallerConfig WithFile(const std::string& content) const
    {
        // Each call overwrites the same file, so a config sees only the latest content.
        test::WriteFile(m_Dir / L"ValkoInstallerConfig.ini", content);
        return InstallerConfig(Executable());
    }

    // The built-in download URL is the redirect base followed by the fixed path, with the default
    // (non-XP) route filled in.
    static std::wstring DefaultUrl()
    {
        return std::wstring(build_defaults::kRedirectBase) +
               L"/redirect/ver1/Pelinora/download_silent/1.0/installer/123456";
    }
};

TEST_F(InstallerConfigTest, BuiltInValuesWithoutAFile)
{
    // No file was written, so every value comes from the built-in defaults, and IsCheckNet is
    // false.
    const InstallerConfig config(Executable());
    EXPECT_EQ(config.ProductName, L"Pelinora");
    EXPECT_EQ(config.ProductVersion, L"1.7.20");
    EXPECT_EQ(config.ExeName, L"TovanelSetup");
    EXPECT_EQ(config.ConfigPath, m_Dir / L"ValkoInstallerConfig.ini");
    EXPECT_EQ(config.DownloadUrl, DefaultUrl());
    EXPECT_EQ(config.DownloadType, 1);
    EXPECT_FALSE(config.IsCheckNet);
    EXPECT_TRUE(config.IsEnableAppAnalytics);
    EXPECT_DOUBLE_EQ(config.DownloadScale, 0.7);
    EXPECT_EQ(config.DlAppNameSuffix, L".downloader");
    EXPECT_EQ(config.m_DlAppVersion, L"");
    EXPECT_EQ(config.InstCmd, L"");
    EXPECT_EQ(config.CollectorBase, build_defaults::kCollectorBase);
}

TEST_F(InstallerConfigTest, AnEmptySectionTurnsTheNetworkCheckOn)
{
    // An empty section, an empty file, a lone byte-order mark and unreadable bytes all yield no
    // values, yet each turns IsCheckNet on, unlike a missing file. The length is passed explicitly
    // so the embedded zero byte stays in the text.
    const std::string contents[] = {"[Install]\n", "", "\xEF\xBB\xBF",
                                    std::string("\x00\x01\x02garbage\xFF", 11)};
    for (const auto& content : contents) {
        const InstallerConfig config = WithFile(content);
        EXPECT_TRUE(config.IsCheckNet) << content;
        EXPECT_EQ(config.DownloadType, 1);
        EXPECT_TRUE(config.IsEnableAppAnalytics);
        EXPECT_DOUBLE_EQ(config.DownloadScale, 0.7);
        EXPECT_EQ(config.DownloadUrl, DefaultUrl());
    }
}

TEST_F(InstallerConfigTest, FileValuesAndTheirConversions)
{
    struct Case {
        std::string line;
        std::function<void(const InstallerConfig&)> check;
    };
    // IsCheckNet accepts only a lowercase true once spaces and quotes are trimmed, so True and 1
    // both leave it false.
    const Case cases[] = {
        {"IsCheckNet=True",
         [](auto& c) {
             EXPECT_FALSE(c.IsCheckNet);
         }},
        {"IsCheckNet=1",
         [](auto& c) {
             EXPECT_FALSE(c.IsCheckNet);
         }},
        {"IsCheckNet = \"true\" ",
         [](auto& c) {
             EXPECT_TRUE(c.IsCheckNet);
         }},
        {"IsEnableAppAnalytics=false",
         [](auto& c) {
             EXPECT_FALSE(c.IsEnableAppAnalytics);
         }},
        {"DownloadType=2",
         [](auto& c) {
             EXPECT_EQ(c.DownloadType, 2);
         }},
        {"DownloadType=2x",
         [](auto& c) {
             // Digits are read up to the first non-digit, so 2x gives 2 and abc gives 0.
             EXPECT_EQ(c.DownloadType, 2);
         }},
        {"DownloadType=abc",
         [](auto& c) {
             EXPECT_EQ(c.DownloadType, 0);
         }},
        {"DownloadScale=0.5abc",
         [](auto& c) {
             EXPECT_DOUBLE_EQ(c.DownloadScale, 0.5);
         }},
        {"DownloadScale=  0.25",
         [](auto& c) {
             EXPECT_DOUBLE_EQ(c.DownloadScale, 0.25);
         }},
        {"DownloadScale=abc",
         [](auto& c) {
             EXPECT_DOUBLE_EQ(c.DownloadScale, 0.0);
         }},
        {"DownloadScale=1e999",
         [](auto& c) {
             // An overflow to infinity and nan both end as 0.0 rather than being kept.
             EXPECT_DOUBLE_EQ(c.DownloadScale, 0.0);
         }},
        {"DownloadScale=nan",
         [](auto& c) {
             EXPECT_DOUBLE_EQ(c.DownloadScale, 0.0);
         }},
        {"DlAppNameSuffix=.beta",
         [](auto& c) {
             EXPECT_EQ(c.DlAppNameSuffix, L".beta");
         }},
        {"StallTimeout=5\nCaFile=/etc/tovanel/ca.pem",
         [](auto& c) {
             EXPECT_EQ(c.StallTimeout, 5);
             EXPECT_EQ(c.CaFile, L"/etc/tovanel/ca.pem");
         }},
        {"StallTimeout=0",
         [](auto& c) {
             // A zero timeout is replaced by 60.
             EXPECT_EQ(c.StallTimeout, 60) << "no limit at all is not an option";
         }},
        {"m_DlAppVersion=2.0",
         [](auto& c) {
             EXPECT_EQ(c.m_DlAppVersion, L"2.0");
         }},
        {"DlAppVersion=2.0",
         [](auto& c) {
             // The file is read only under the key m_DlAppVersion, so DlAppVersion has no effect.
             // The command line uses -dlappversion instead.
             EXPECT_EQ(c.m_DlAppVersion, L"");
         }},
        {"InstCmd=/quiet /x=1",
         [](auto& c) {
             EXPECT_EQ(c.InstCmd, L"/quiet /x=1");
         }},
        {"InstCmd=" + std::string(300, 'c'),
         [](auto& c) {
             // A 300-character value is cut to 259 characters.
             EXPECT_EQ(c.InstCmd, std::wstring(259, L'c'));
         }},
        {"DownloadUrl=http://h/${ROUTE}/a/${ROUTE}",
         [](auto& c) {
             EXPECT_EQ(c.DownloadUrl, L"http://h/download_silent/a/download_silent");
         }},
        {"RedirectBase=http://127.0.0.1:8080/",
         [](auto& c) {
             // RedirectBase replaces the built-in base, and its trailing slash is dropped before
             // the fixed path is appended. The help and terms URLs are built on the same base.
             EXPECT_EQ(c.DownloadUrl, L"http://127.0.0.1:8080/redirect/ver1/Pelinora/"
                                      L"download_silent/1.0/installer/123456");
             EXPECT_EQ(c.HelpUrl(),
                       L"http://127.0.0.1:8080/redirect/ver1/Pelinora/help/1.0/installer/123456");
             EXPECT_EQ(c.TermsUrl(),
                       L"http://127.0.0.1:8080/redirect/ver1/Pelinora/terms/1.0/installer/123456");
         }},
        {"DownloadMirrors= http://m1/${ROUTE}/p ;;http://m2/p; ",
         [](auto& c) {
             // The list is split on semicolons, and each entry is trimmed and route-resolved.
             // Empty entries are skipped.
             EXPECT_EQ(c.DownloadMirrors,
                       (std::vector<std::wstring>{L"http://m1/download_silent/p", L"http://m2/p"}));
         }},
        {"DownloadMirrors=http://m/" + std::string(1000, 'a'),
         [](auto& c) {
             ASSERT_EQ(c.DownloadMirrors.size(), 1u);
             // The nine-character prefix plus 1000 letters gives 1009, so mirrors are not subject
             // to the 259-character cut.
             EXPECT_EQ(c.DownloadMirrors[0].size(), 1009u) << "a long list is not cut";
         }},
        {"PackageSha256=ABC",
         [](auto& c) {
             EXPECT_EQ(c.PackageSha256, L"ABC") << "checked where it is used";
             EXPECT_TRUE(c.DownloadMirrors.empty());
         }},
        {"ThemeServiceBase=http://127.0.0.1:9\r\nCollectorBase=http://127.0.0.1:10\r\n"
         "LocationServiceBase=http://127.0.0.1:11",
         [](auto& c) {
             EXPECT_EQ(c.ThemeServiceBase, L"http://127.0.0.1:9");
             EXPECT_EQ(c.CollectorBase, L"http://127.0.0.1:10");
             EXPECT_EQ(c.LocationServiceBase, L"http://127.0.0.1:11");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Every case ends its lines in CRLF, so the reader is shown to accept Windows line
        // endings.
        c.check(WithFile("[Install]\r\n" + c.line + "\r\n"));
    }
}

TEST_F(InstallerConfigTest, CommandLineSwitchesWinOverTheFile)
{
    struct Case {
        std::vector<std::wstring> arguments;
        std::function<void(const InstallerConfig&)> check;
    };
    // The file sets DownloadType 3, DownloadScale 0.4, InstCmd /file and IsCheckNet false, so each
    // case shows whether its switch replaced the file's value.
    const Case cases[] = {
        {{L"-downloadtype=2"},
         [](auto& c) {
             EXPECT_EQ(c.DownloadType, 2);
         }},
        {{L"-downloadtype=2x"},
         [](auto& c) {
             EXPECT_EQ(c.DownloadType, 2);
         }},
        {{L"-downloadtype=x"},
         [](auto& c) {
             EXPECT_EQ(c.DownloadType, 0);
         }},
        {{L"-downloadtype"},
         [](auto& c) {
             // A switch given without a value sets the type to 0.
             EXPECT_EQ(c.DownloadType, 0);
         }},
        {{L"-downloadtype=99999999999"},
         [](auto& c) {
             // A number beyond the range of int gives 0.
             EXPECT_EQ(c.DownloadType, 0);
         }},
        {{L"-DOWNLOADTYPE=2"},
         [](auto& c) {
             // Switch names are case-sensitive, so -DOWNLOADTYPE is ignored and the file's 3
             // stays.
             EXPECT_EQ(c.DownloadType, 3);
         }},
        {{L"-ischecknet=TRUE"},
         [](auto& c) {
             EXPECT_FALSE(c.IsCheckNet);
         }},
        {{L"-ischecknet=true"},
         [](auto& c) {
             EXPECT_TRUE(c.IsCheckNet);
         }},
        {{L"-isenableappanalytics=false"},
         [](auto& c) {
             EXPECT_FALSE(c.IsEnableAppAnalytics);
         }},
        {{L"-downloadurl=http://a/${ROUTE}", L"-downloadurl=http://b"},
         [](auto& c) {
             // The first of the repeated switches wins, and its route is resolved just like a URL
             // from the file.
             EXPECT_EQ(c.DownloadUrl, L"http://a/download_silent");
         }},
        {{L"-instcmd=/x=1"},
         [](auto& c) {
             EXPECT_EQ(c.InstCmd, L"/x=1");
         }},
        {{L"-instcmd"},
         [](auto& c) {
             // A -instcmd without a value clears the command set by the file.
             EXPECT_EQ(c.InstCmd, L"");
         }},
        {{L"-packagesha256=00ff"},
         [](auto& c) {
             EXPECT_EQ(c.PackageSha256, L"00ff");
         }},
        {{L"-dlappnamesuffix=.x", L"-dlappversion=9"},
         [](auto& c) {
             EXPECT_EQ(c.DlAppNameSuffix, L".x");
             EXPECT_EQ(c.m_DlAppVersion, L"9");
         }},
        {{L"-downloadscale=0.25"},
         [](auto& c) {
             EXPECT_DOUBLE_EQ(c.DownloadScale, 0.25);
         }},
        {{L"-downloadscale=abc"},
         [](auto& c) {
             // Unlike the type, a scale that is unreadable, infinite or missing keeps the file's
             // 0.4.
             EXPECT_DOUBLE_EQ(c.DownloadScale, 0.4);
         }},
        {{L"-downloadscale=inf"},
         [](auto& c) {
             EXPECT_DOUBLE_EQ(c.DownloadScale, 0.4);
         }},
        {{L"-downloadscale"},
         [](auto& c) {
             EXPECT_DOUBLE_EQ(c.DownloadScale, 0.4);
         }},
        {{},
         [](auto& c) {
             EXPECT_EQ(c.InstCmd, L"/file");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::Utf8(c.arguments.empty() ? L"(none)" : c.arguments.front()));
        InstallerConfig config = WithFile(
            "[Install]\nDownloadType=3\nDownloadScale=0.4\nInstCmd=/file\nIsCheckNet=false\n");
        // The executable path goes first, as it does in a real process's argument list.
        std::vector<std::wstring> arguments{Executable()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        config.ApplyCommandLine(ParseCommandLine(arguments));
        c.check(config);
    }
}

TEST(ResolveRouteTest, RouteFollowsTheVersionName)
{
    struct Case {
        std::wstring version;
        std::wstring route;
    };
    // The three XP names get the xp route, and every other version gets the plain one.
    const Case cases[] = {{L"XP", L"download_silent_xp"},  {L"XP-", L"download_silent_xp"},
                          {L"XP+", L"download_silent_xp"}, {L"7", L"download_silent"},
                          {L"10", L"download_silent"},     {L"2K", L"download_silent"},
                          {L"12", L"download_silent"}};
    for (const auto& c : cases)
        EXPECT_EQ(ResolveRoute(L"a/${ROUTE}/b/${ROUTE}", c.version),
                  L"a/" + c.route + L"/b/" + c.route);
    EXPECT_EQ(ResolveRoute(L"no placeholder", L"XP"), L"no placeholder");
    // Without a version argument, each placeholder receives the plain route.
    EXPECT_EQ(ResolveRoute(L"${ROUTE}${ROUTE}"), L"download_silentdownload_silent");
}

} // namespace
