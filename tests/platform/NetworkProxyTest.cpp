// The system's proxy settings of the user, written where the system keeps them, as the proxy
// choice of a request (the environment's proxies are the download tests' business).
#include "platform/NetworkProxy.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

namespace {

constexpr const wchar_t* kConnections =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr const wchar_t* kSettingsValue = L"DefaultConnectionSettings";

// The settings' flags: go directly, use the fixed proxy, run a script, look for one.
constexpr std::uint32_t kDirect = 1;
constexpr std::uint32_t kFixedProxy = 2;

// The user's connection settings, written into a registry of the test's own: the Wine prefix
// (or the machine) is shared with tests running beside this one, whose downloads would otherwise
// go through these made-up proxies.
class ConnectionSettings {
public:
    // The layout the system stores: a version, a counter, the flags, then the proxy list, its
    // exceptions and the script's address, each with its length before it.
    void Set(std::uint32_t flags, const std::string& proxy, const std::string& bypass)
    {
        std::vector<std::uint8_t> blob;
        const auto number = [&](std::uint32_t value) {
            for (int i = 0; i < 4; ++i)
                blob.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        };
        const auto text = [&](const std::string& value) {
            number(static_cast<std::uint32_t>(value.size()));
            blob.insert(blob.end(), value.begin(), value.end());
        };
        number(0x46);
        number(++m_Counter);
        number(flags);
        text(proxy);
        text(bypass);
        text("");
        blob.resize(blob.size() + 32, 0);
        Write(blob);
    }

private:
    static void Write(const std::vector<std::uint8_t>& blob)
    {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kConnections, kSettingsValue, REG_BINARY,
                                  blob.data(), static_cast<DWORD>(blob.size())),
                  ERROR_SUCCESS);
    }

    test::ScopedUserRegistry m_Registry{L""};
    std::uint32_t m_Counter = 0;
};

TEST(NetworkProxyTest, TheSystemsFixedProxyIsChosenByScheme)
{
    // Without the environment's proxies the system's settings decide; each case asks for a
    // host of its own, since an answer is kept for its origin.
    std::vector<std::unique_ptr<test::ScopedEnv>> clean;
    for (const wchar_t* name : {L"http_proxy", L"https_proxy", L"all_proxy", L"no_proxy"})
        clean.push_back(std::make_unique<test::ScopedEnv>(name, std::nullopt));
    struct Case {
        std::uint32_t flags;
        const char* proxy;
        const char* bypass;
        const char* url;
        const char* chosen;
        const char* noProxy;
    };
    const Case cases[] = {
        {kFixedProxy, "p.example:81", "", "http://a1.example/x", "http://p.example:81",
         "localhost,127.0.0.1,::1"},
        {kFixedProxy, "http=hp.example:81;https=sp.example:82;socks=so.example:1080", "",
         "https://a2.example/x", "http://sp.example:82", "localhost,127.0.0.1,::1"},
        {kFixedProxy, "http=hp.example:81;https=sp.example:82", "", "http://a3.example/x",
         "http://hp.example:81", "localhost,127.0.0.1,::1"},
        {kFixedProxy, "socks=so.example:1080", "", "https://a4.example/x",
         "socks4://so.example:1080", "localhost,127.0.0.1,::1"},
        {kFixedProxy, "p.example:81", "*.corp.example;10.*;192.168.1.*;<local>;in.example:8080;a*b",
         "https://a5.example/x", "http://p.example:81",
         "localhost,127.0.0.1,::1,corp.example,10.0.0.0/8,192.168.1.0/24,in.example"},
        {kFixedProxy, "p.example:81", "<local>", "http://intranet/x", "", ""},
        {kFixedProxy, "p.example:81", "*", "http://a6.example/x", "http://p.example:81", "*"},
        {kDirect, "p.example:81", "", "http://a7.example/x", "", ""},
    };
    ConnectionSettings settings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        settings.Set(c.flags, c.proxy, c.bypass);
        const platform::ProxyChoice choice = platform::ProxyFor(c.url);
        EXPECT_TRUE(choice.fromDesktop);
        EXPECT_FALSE(choice.desktopSilent);
        EXPECT_EQ(choice.proxy, c.chosen);
        EXPECT_EQ(choice.noProxy, c.noProxy);
    }
}

} // namespace
