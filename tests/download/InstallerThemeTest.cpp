/*
 * Tests how LoadInstallerTheme asks a local test::TestServer for a theme, checks the JSON reply
 * and fills the InstallerThemeInfo::Get() singleton. It downloads each listed media file into a
 * fixed subfolder of the runtime user folder. The fixture resets the singleton around each test,
 * serves three small media files and points the runtime folder at a fresh TempDir. Reply wraps a
 * mediainfo object with a code, and ThemeRequests counts theme requests whose body and signature
 * the server accepted. Other tests cover MediaExtension, DownloadThemeMedia's size cap and scheme
 * limits, and the removal of earlier pictures.
 */
#include "download/InstallerTheme.h"

#include "platform/FileSystem.h"
#include "support/TestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class InstallerThemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record is process-wide, so each test starts from a default one and leaves one
        // behind.
        InstallerThemeInfo::Get() = InstallerThemeInfo();
        m_Server.PutFile("/media/a.png", "png-bytes");
        m_Server.PutFile("/media/b.jpg", "jpg-bytes");
        m_Server.PutFile("/media/c.gif", "gif-bytes");
    }
    void TearDown() override { InstallerThemeInfo::Get() = InstallerThemeInfo(); }

    std::string Media(const std::string& path) const { return m_Server.Url(path); }
    std::string Temp(const std::string& name) const
    {
        // Media files are stored in this subfolder as 387_<index><extension>, the same 387 that
        // the request body sends as productid.
        return test::Utf8(m_Dir / L"~ValkoTemp.92482B06FB471E17/") + name;
    }
    std::string Reply(const std::string& mediainfo, const std::string& code = "10000") const
    {
        // The default 10000 is sent as a plain JSON integer; the string, float and 10001 forms are
        // rejected in a later test.
        return "{\"code\":" + code + ",\"mediainfo\":" + mediainfo + "}";
    }
    int ThemeRequests() const
    {
        int count = 0;
        for (const auto& request : m_Server.Requests()) {
            if (request.path != "/api/v4/InstallerTheme")
                continue;
            EXPECT_TRUE(request.valid) << "body form and datasign checked by the server";
            ++count;
        }
        return count;
    }

    test::TestServer m_Server;
    test::TempDir m_Dir;
    // It reads m_Dir.Path() while being built, which works because members are constructed in
    // declaration order and m_Dir comes first.
    test::ScopedUserFolder m_Temp{test::UserFolder::Runtime, m_Dir.Path()};
};

TEST_F(InstallerThemeTest, RequestBodyAndSignatureHaveTheirExactForm)
{
    // Both strings are fixed for a fixed timestamp, so any change to field order, spacing or
    // signing input breaks these checks.
    EXPECT_EQ(ThemeDatasign(1700000000), "0045a024c0b66d404b176b76f1278b0e");
    EXPECT_EQ(ThemeRequestBody(1700000000),
              "{\"productid\":387,\"installer_version\":\"1.7.20\",\"timestamp\":1700000000,"
              "\"datasign\":\"0045a024c0b66d404b176b76f1278b0e\"}");
}

TEST_F(InstallerThemeTest, AGoodReplyFillsTheRecordAndDownloadsTheMediaInOrder)
{
    test::MakeFolder(m_Dir / L"~ValkoTemp.92482B06FB471E17");
    // A stale file at the first media name shows that the download overwrites it.
    test::WriteFile(m_Dir / L"~ValkoTemp.92482B06FB471E17/387_0.png", "an older picture");
    m_Server.ThemeReplies(
        {Reply("{\"media_type\":\"image\",\"media_width\":800,\"media_height\":600,"
               "\"media_count\":3,\"frame_interval\":5,\"media\":[\"" +
               Media("/media/a.png") + "\",\"" + Media("/media/b.jpg") + "\",\"" +
               Media("/media/c.gif") + "\"]}")});
    LoadInstallerTheme(m_Server.WideUrl(""));
    const InstallerThemeInfo& theme = InstallerThemeInfo::Get();
    EXPECT_EQ(theme.mediaType, "image");
    EXPECT_EQ(theme.mediaWidth, 800);
    EXPECT_EQ(theme.mediaHeight, 600);
    EXPECT_EQ(theme.mediaCount, 3);
    EXPECT_EQ(theme.frameInterval, 5);
    // Names follow each URL's position in the media array and keep its extension.
    EXPECT_EQ(theme.mediaFiles,
              (std::vector<std::string>{Temp("387_0.png"), Temp("387_1.jpg"), Temp("387_2.gif")}));
    EXPECT_EQ(test::ReadFile(m_Dir / L"~ValkoTemp.92482B06FB471E17/387_0.png"), "png-bytes");
    EXPECT_EQ(ThemeRequests(), 1);
}

TEST_F(InstallerThemeTest, RepliesThatFailACheckLeaveTheRecordAlone)
{
    const std::string media = "[\"" + Media("/media/a.png") + "\"]";
    // Each reply breaks one check: code must be the integer 10000, mediainfo an object, the text
    // one JSON value with nothing after it. Nesting 100000 levels deep and a 2000000-character
    // string are refused as well.
    const std::string replies[] = {
        Reply("{\"media_count\":1,\"media\":" + media + "}", "\"10000\""),
        Reply("{\"media_count\":1,\"media\":" + media + "}", "10000.0"),
        Reply("{\"media_count\":1,\"media\":" + media + "}", "10001"),
        "{\"code\":10000,\"mediainfo\":[1]}",
        "{\"code\":10000}",
        "not json",
        "[1,2,3]",
        "{\"code\":10000,\"mediainfo\":{}} trailing",
        std::string(100000, '[') + std::string(100000, ']'),
        "{\"code\":10000,\"mediainfo\":{\"media\":[\"" + std::string(2000000, 'x') + "\"]}}",
    };
    for (const auto& reply : replies) {
        // The record is reset between replies so that fields accepted earlier cannot hide a later
        // rejection.
        InstallerThemeInfo::Get() = InstallerThemeInfo();
        m_Server.ThemeReplies({reply});
        LoadInstallerTheme(m_Server.WideUrl(""));
        EXPECT_EQ(InstallerThemeInfo::Get().mediaCount, 0) << reply.substr(0, 80);
        EXPECT_TRUE(InstallerThemeInfo::Get().mediaFiles.empty()) << reply.substr(0, 80);
    }
}

// Each field is read on its own: a wrongly typed one keeps its default while media_count and
// frame_interval are still taken.
TEST_F(InstallerThemeTest, MembersOfTheWrongTypeAreSkippedOneByOne)
{
    m_Server.ThemeReplies({Reply("{\"media_type\":7,\"media_width\":1.5,\"media_height\":\"600\","
                                 "\"media_count\":2,\"frame_interval\":4,\"media\":\"" +
                                 Media("/media/a.png") + "\"}")});
    LoadInstallerTheme(m_Server.WideUrl(""));
    const InstallerThemeInfo& theme = InstallerThemeInfo::Get();
    EXPECT_EQ(theme.mediaType, "");
    EXPECT_EQ(theme.mediaWidth, 0);
    EXPECT_EQ(theme.mediaHeight, 0);
    EXPECT_EQ(theme.mediaCount, 2);
    EXPECT_EQ(theme.frameInterval, 4);
    EXPECT_TRUE(theme.mediaFiles.empty()) << "media is not an array";
}

TEST_F(InstallerThemeTest, AFailedMediaDownloadLeavesItOutOfTheList)
{
    m_Server.ThemeReplies(
        {Reply("{\"media_count\":3,\"media\":[\"" + Media("/media/a.png") + "\",\"" +
               Media("/media/missing.jpg") + "\",\"" + Media("/media/c.gif") + "\"]}")});
    LoadInstallerTheme(m_Server.WideUrl(""));
    // mediaCount keeps the reply's 3 even though only two files arrived, and the names keep their
    // array positions, so 387_1 is missing.
    EXPECT_EQ(InstallerThemeInfo::Get().mediaCount, 3);
    EXPECT_EQ(InstallerThemeInfo::Get().mediaFiles,
              (std::vector<std::string>{Temp("387_0.png"), Temp("387_2.gif")}));
}

// An empty reply is retried exactly once; two empty replies in a row leave the default record and
// the third reply is never requested.
TEST_F(InstallerThemeTest, AnEmptyReplyIsAskedAgainOnce)
{
    const std::string good = Reply("{\"media_count\":1}");
    m_Server.ThemeReplies({"", good});
    LoadInstallerTheme(m_Server.WideUrl(""));
    EXPECT_EQ(InstallerThemeInfo::Get().mediaCount, 1);
    EXPECT_EQ(ThemeRequests(), 2);

    test::TestServer silent;
    InstallerThemeInfo::Get() = InstallerThemeInfo();
    silent.ThemeReplies({"", "", good});
    LoadInstallerTheme(silent.WideUrl(""));
    EXPECT_EQ(InstallerThemeInfo::Get().mediaCount, 0);
    int requests = 0;
    for (const auto& request : silent.Requests())
        requests += request.path == "/api/v4/InstallerTheme";
    EXPECT_EQ(requests, 2) << "exactly one more request";
}

TEST_F(InstallerThemeTest, HostileMediaUrlsNeverLandOutsideThePrivateFolder)
{
    struct Case {
        std::string url;
        std::string extension;
    };
    // Only the last path segment's extension counts, without query or fragment. A dot in a
    // directory, a bare host, a trailing dot, an encoded slash or a 40-character extension all
    // give none.
    const Case cases[] = {
        {"http://h/a.png", ".png"},         {"http://h/a.JPG?size=2&x=.exe", ".JPG"},
        {"http://h/a.png#frag.sh", ".png"}, {"http://h/a.png/../../x", ""},
        {"http://h/dir.d/file", ""},        {"http://h/noext", ""},
        {"http://h.example.com/", ""},      {"http://h/a.", ""},
        {"http://h/a.p%2Fng", ""},          {"http://h/a." + std::string(40, 'x'), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaExtension(c.url), c.extension) << c.url;

    m_Server.PutFile("/media/a.png/../../x", "escaped?");
    // In the second URL the ?/../../../evil part is a query, so the file is named from a.png and
    // lands as 387_1.png inside the folder.
    m_Server.ThemeReplies({Reply("{\"media_count\":2,\"media\":[\"" + Media("/media/noext") +
                                 "\",\"" + Media("/media/a.png?/../../../evil") + "\"]}")});
    m_Server.PutFile("/media/noext", "data");
    LoadInstallerTheme(m_Server.WideUrl(""));
    EXPECT_EQ(InstallerThemeInfo::Get().mediaFiles,
              (std::vector<std::string>{Temp("387_0"), Temp("387_1.png")}));
}

TEST_F(InstallerThemeTest, AMediaFileThatNeverEndsStopsAtTheCapAndLeavesNothing)
{
    struct Case {
        const char* name;
        std::string announced; // the length the server claims, empty for none
    };
    // Whether the server sends no length or announces 2^40 bytes, DownloadThemeMedia returns -1
    // and deletes what it wrote.
    const Case cases[] = {
        {"no length", ""},
        {"a length beyond the cap", std::to_string(std::uint64_t{1} << 40)},
    };
    const std::string path = Temp("387_0.png");
    for (const auto& c : cases) {
        // Reset clears the previous case's fault before the next one is installed.
        m_Server.Reset();
        m_Server.PutFile("/media/endless.png", "x");
        m_Server.Fault("/media/endless.png", "endless", c.announced);
        test::MakeFolder(m_Dir / L"~ValkoTemp.92482B06FB471E17");
        EXPECT_EQ(DownloadThemeMedia(Media("/media/endless.png"), path), -1) << c.name;
        EXPECT_FALSE(platform::PathExists(test::Wide(path))) << c.name << ": the part is deleted";
    }

    // A reply whose pictures never end: the theme has no slides and the folder no files.
    m_Server.Reset();
    m_Server.PutFile("/media/endless.png", "x");
    m_Server.Fault("/media/endless.png", "endless");
    m_Server.ThemeReplies({Reply("{\"media_count\":2,\"media\":[\"" + Media("/media/endless.png") +
                                 "\",\"" + Media("/media/endless.png") + "\"]}")});
    LoadInstallerTheme(m_Server.WideUrl(""));
    EXPECT_TRUE(InstallerThemeInfo::Get().mediaFiles.empty());
    // Both failed downloads must leave the folder empty on disk, not just the list empty.
    EXPECT_TRUE(platform::ListFolder(m_Dir / L"~ValkoTemp.92482B06FB471E17").empty());
}

TEST_F(InstallerThemeTest, OnlyWebAddressesAreFetched)
{
    const test::TestServer::RawListener raw = m_Server.Raw();
    const std::string rawHost = "127.0.0.1:" + std::to_string(raw.port);
    test::WriteFile(m_Dir / L"secret.txt", "a local secret");
    const std::string secret = "file://" + test::Utf8(m_Dir / L"secret.txt");
    // Each of these schemes must make DownloadThemeMedia return -1 with no file written, and the
    // raw listener must receive nothing.
    const std::string urls[] = {
        secret,
        "file:///dev/zero",
        "dict://" + rawHost + "/SET%20owned%201",
        "gopher://" + rawHost + "/_FLUSHALL%0D%0A",
        "telnet://" + rawHost,
        "ftp://" + rawHost + "/x.png",
    };
    test::MakeFolder(m_Dir / L"~ValkoTemp.92482B06FB471E17");
    const std::string path = Temp("387_0.png");
    for (const auto& url : urls) {
        EXPECT_EQ(DownloadThemeMedia(url, path), -1) << url;
        EXPECT_FALSE(platform::PathExists(test::Wide(path))) << url;
    }
    EXPECT_EQ(m_Server.Raw().received, "") << "nothing reaches another service";

    // The theme request itself stays on the web too.
    EXPECT_EQ(RequestInstallerTheme(test::Wide("dict://" + rawHost)), "");
    EXPECT_EQ(m_Server.Raw().received, "");
}

TEST_F(InstallerThemeTest, PicturesOfEarlierRunsAreRemovedAndNothingElse)
{
    const std::wstring folder = m_Dir / L"~ValkoTemp.92482B06FB471E17";
    test::MakeFolder(folder);
    test::WriteFile(folder + L"/387_0.png", "old");
    test::WriteFile(folder + L"/387_7.jpg", "old");
    test::WriteFile(folder + L"/uninst.exe", "the previous version's uninstaller");
    // Earlier pictures 387_0.png and 387_7.jpg are removed even though this empty reply yields no
    // theme, while uninst.exe is kept.
    m_Server.ThemeReplies({""});
    LoadInstallerTheme(m_Server.WideUrl(""));
    EXPECT_EQ(platform::ListFolder(folder), std::vector<std::wstring>{L"uninst.exe"});
}

} // namespace
