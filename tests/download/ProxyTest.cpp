#include "analytics/HttpConnection.h"
#include "download/CurlClient.h"
#include "download/InstallerTheme.h"
#include "platform/NetworkProxy.h"
#include "platform/UrlDownload.h"

#include "support/TestServer.h"
#include "support/TestSupport.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

// Every proxy variable unset for the life of the object, so that each case sets its own.
class NoProxyEnvironment {
public:
    NoProxyEnvironment()
    {
        for (const wchar_t* name : {L"http_proxy", L"HTTP_PROXY", L"https_proxy", L"HTTPS_PROXY",
                                    L"all_proxy", L"ALL_PROXY", L"no_proxy", L"NO_PROXY"})
            m_Unset.push_back(std::make_unique<test::ScopedEnv>(name, std::nullopt));
    }

private:
    std::vector<std::unique_ptr<test::ScopedEnv>> m_Unset;
};

TEST(ProxyTest, TheEnvironmentChoosesByScheme)
{
    struct Case {
        std::vector<std::pair<const wchar_t*, const wchar_t*>> environment;
        const char* url;
        const char* proxy;
        const char* noProxy;
    };
    const Case cases[] = {
        {{{L"http_proxy", L"http://p:1"}}, "http://a.example/x", "http://p:1", ""},
        {{{L"HTTP_PROXY", L"http://P:1"}}, "http://a.example/x", "http://P:1", ""},
#ifndef _WIN32 // one variable whatever the case there
        {{{L"http_proxy", L"http://p:1"}, {L"HTTP_PROXY", L"http://P:1"}},
         "http://a.example/x",
         "http://p:1",
         ""},
#endif
        {{{L"https_proxy", L"http://s:2"}}, "https://a.example/x", "http://s:2", ""},
        {{{L"HTTPS_PROXY", L"http://S:2"}}, "https://a.example/x", "http://S:2", ""},
        // Set for the other scheme only: this one goes directly, without asking the desktop.
        {{{L"http_proxy", L"http://p:1"}}, "https://a.example/x", "", ""},
        {{{L"all_proxy", L"socks5://q:3"}}, "https://a.example/x", "socks5://q:3", ""},
        {{{L"ALL_PROXY", L"socks5://Q:3"}, {L"http_proxy", L"http://p:1"}},
         "http://a.example/x",
         "http://p:1",
         ""},
        {{{L"http_proxy", L"http://p:1"}, {L"no_proxy", L"a.example,.b.example"}},
         "http://a.example/x",
         "http://p:1",
         "a.example,.b.example"},
        {{{L"http_proxy", L"http://p:1"}, {L"NO_PROXY", L"*"}},
         "http://a.example/x",
         "http://p:1",
         "*"},
        {{{L"http_proxy", L"http://p:1"}}, "file:///tmp/x", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        NoProxyEnvironment clean;
        std::vector<std::unique_ptr<test::ScopedEnv>> set;
        for (const auto& [name, value] : c.environment)
            set.push_back(std::make_unique<test::ScopedEnv>(name, value));
        const platform::ProxyChoice choice = platform::ProxyFor(c.url);
        EXPECT_EQ(choice.proxy, c.proxy);
        EXPECT_EQ(choice.noProxy, c.noProxy);
        EXPECT_FALSE(choice.fromDesktop);
    }
    // Nothing in the environment: the desktop's settings decide (none here: directly).
    NoProxyEnvironment clean;
    const platform::ProxyChoice desktop = platform::ProxyFor("http://a.example/x");
    EXPECT_TRUE(desktop.fromDesktop);
    EXPECT_EQ(desktop.proxy, "");
}

TEST(ProxyTest, CredentialsNeverReachTheLog)
{
    EXPECT_EQ(platform::ProxyForLog("http://user:s3cret@p.example:8080"), "http://p.example:8080");
    EXPECT_EQ(platform::ProxyForLog("http://user@p.example:8080/"), "http://p.example:8080/");
    EXPECT_EQ(platform::ProxyForLog("u:p@p.example:1"), "p.example:1");
    EXPECT_EQ(platform::ProxyForLog("http://p.example:8080/a@b"), "http://p.example:8080/a@b");
    EXPECT_EQ(platform::OriginOf("http://user:pw@host.example:81/path?q"),
              "http://host.example:81");
}

class ThroughProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Server.PutGeneratedFile("/pkg.exe", 100000);
        m_Server.PutGeneratedFile("/media/slide.png", 1000);
        m_Server.ThemeReplies({R"({"code":10000})"});
    }

    // The package (transfer client and URL download), the theme service and its media, the
    // collector: every kind of request the installer makes, each asked once.
    void RequestEverything()
    {
        CurlClient client(m_Server.WideUrl("/pkg.exe"), m_Dir / L"pkg.exe", nullptr, nullptr);
        EXPECT_EQ(client.Start(), CURLE_OK);
        if (kSystemDownloadFollowsChanges)
            DownloadWithTheSystem();
        const std::string base = m_Server.Url("");
        EXPECT_NE(RequestInstallerTheme(std::wstring(base.begin(), base.end())), "");
        EXPECT_EQ(
            DownloadThemeMedia(m_Server.Url("/media/slide.png"), test::Utf8(m_Dir / L"slide.png")),
            1);
        // The collector refuses a batch that is not one (400); what counts is that it answered.
        EXPECT_EQ(usage_analytics::HttpConnection::Post(m_Server.Url("/sa?project=p"),
                                                        "application/x-www-form-urlencoded",
                                                        "data_list=e30%3D", {})
                      .status,
                  400);
    }

    void DownloadWithTheSystem()
    {
        EXPECT_EQ(platform::DownloadUrlToFile(
                      m_Server.WideUrl("/pkg.exe"), m_Dir / L"url.exe", nullptr,
                      [] { return false; }, 10),
                  platform::kDownloadOk);
    }

    // Wine's system download keeps the first proxy a process gave it, and answers a proxy's 407
    // with a failure: there it is asked through one proxy in a process of its own (below).
#ifdef _WIN32
    static constexpr bool kSystemDownloadFollowsChanges = false;
#else
    static constexpr bool kSystemDownloadFollowsChanges = true;
#endif
    // The requests of RequestEverything, as the proxy forwards them.
    static std::vector<std::string> Everything()
    {
        std::vector<std::string> paths = {"HEAD /pkg.exe", "GET /pkg.exe"};
        if (kSystemDownloadFollowsChanges)
            paths.push_back("GET /pkg.exe");
        paths.insert(paths.end(),
                     {"POST /api/v4/InstallerTheme", "GET /media/slide.png", "POST /sa?project=p"});
        return paths;
    }

    static std::vector<std::string> Paths(const std::vector<std::string>& requestLines)
    {
        std::vector<std::string> paths;
        for (const std::string& line : requestLines) {
            const std::size_t host = line.find("//");
            const std::size_t path = host == std::string::npos ? host : line.find('/', host + 2);
            paths.push_back(line.substr(0, line.find(' ')) + " " +
                            line.substr(path, line.rfind(' ') - path));
        }
        return paths;
    }

    test::TestServer m_Server;
    test::TempDir m_Dir;
};

TEST_F(ThroughProxyTest, EveryRequestGoesThroughTheEnvironmentsProxyUnlessNoProxyExemptsIt)
{
    const std::vector<std::string> everything = Everything();
    struct Case {
        const wchar_t* variable;
        const wchar_t* noProxy;
        bool throughProxy;
    };
    for (const Case& c :
         {Case{L"http_proxy", nullptr, true}, Case{L"HTTP_PROXY", nullptr, true},
          Case{L"all_proxy", nullptr, true}, Case{L"http_proxy", L"localhost,127.0.0.1", false}}) {
        SCOPED_TRACE(test::Utf8(c.variable) + (c.noProxy ? " with no_proxy" : ""));
        test::TempDir logs;
        test::TestProxy proxy(logs / L"proxy.log");
        NoProxyEnvironment clean;
        const std::string url = proxy.Url();
        test::ScopedEnv variable(c.variable, std::wstring(url.begin(), url.end()));
        std::optional<test::ScopedEnv> noProxy;
        if (c.noProxy)
            noProxy.emplace(L"no_proxy", c.noProxy);
        RequestEverything();
        EXPECT_EQ(Paths(proxy.Forwarded()),
                  c.throughProxy ? everything : std::vector<std::string>{});
    }
}

TEST_F(ThroughProxyTest, AProxyThatAsksForCredentialsGetsThemAndTheLogDoesNot)
{
    test::TempDir logs;
    test::TestProxy proxy(logs / L"proxy.log", "installer:s3cret");
    NoProxyEnvironment clean;
    const std::string url = proxy.Url();
    test::ScopedEnv variable(L"http_proxy", std::wstring(url.begin(), url.end()));
    test::DebugCapture capture;
    RequestEverything();
    EXPECT_EQ(proxy.Forwarded().size(), Everything().size());
    const std::string log = capture.Joined();
    EXPECT_NE(log.find("go through the proxy http://127.0.0.1:"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

#ifdef _WIN32
TEST_F(ThroughProxyTest, TheSystemDownloadGoesThroughTheEnvironmentsProxy)
{
    test::TempDir logs;
    test::TestProxy proxy(logs / L"proxy.log");
    NoProxyEnvironment clean;
    const std::string url = proxy.Url();
    test::ScopedEnv variable(L"http_proxy", std::wstring(url.begin(), url.end()));
    DownloadWithTheSystem();
    EXPECT_EQ(Paths(proxy.Forwarded()), std::vector<std::string>{"GET /pkg.exe"});
}
#endif

} // namespace
