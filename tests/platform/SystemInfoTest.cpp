/*
 * Checks the platform layer's system queries against the system itself or against fixed tables:
 * folder disk space, platform name and version, network connectivity, process elevation, screen
 * size and, on Windows, locale names. Only the disk-space test runs on both platforms; each other
 * test is built for Linux or for Windows alone. Where a query reads the live system, the test
 * works out the expected value by a second route, so it holds on any machine: the kernel version
 * call, the process token's groups, the primary monitor's rectangle or the effective user id. Pure
 * translation steps are driven by tables of cases, such as reading an os-release text or mapping
 * connectivity answers.
 */
#include "platform/SystemInfo.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <set>

#ifdef _WIN32
#include <windows.h>

#include <netlistmgr.h>
#include <thread>
#include <winternl.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace {

// The system's error numbers for a folder that does not exist.
#ifdef _WIN32
const std::set<long> kNoSuchFolder = {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND};
#else
const std::set<long> kNoSuchFolder = {ENOENT};
#endif

TEST(SystemInfoTest, DiskSpaceOfAnExistingFolderAndTheErrorOfAMissingOne)
{
    test::TempDir dir;
    platform::DiskSpace space;
    long error = 0;
    // A successful query fills all three counters. The checks after it hold on any volume: the
    // bytes free to this caller cannot exceed the free bytes, and those cannot exceed the total.
    ASSERT_TRUE(platform::QueryDiskSpace(dir.Path(), space, error));
    EXPECT_GT(space.totalBytes, 0u);
    EXPECT_LE(space.freeBytesForCaller, space.totalFreeBytes);
    EXPECT_LE(space.totalFreeBytes, space.totalBytes);

    platform::DiskSpace untouched;
    // A fresh zeroed struct is passed so the last check can show that a failed query writes
    // nothing into it, while `error` receives the system's error number.
    EXPECT_FALSE(platform::QueryDiskSpace(dir / L"missing", untouched, error));
    // count() is 1 when the reported error is any member of kNoSuchFolder; streaming the number
    // puts an unexpected code into the failure message.
    EXPECT_EQ(kNoSuchFolder.count(error), 1u) << error;
    EXPECT_EQ(untouched.totalBytes, 0u);
}

#ifndef _WIN32
TEST(SystemInfoTest, PlatformVersionComesFromOsRelease)
{
    struct Case {
        std::string content;
        std::wstring version;
    };
    // Quotes around the value are dropped, and an unquoted value with no trailing newline still
    // counts. A missing key, or a key that only ends in VERSION_ID, gives an empty string rather
    // than a match.
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", L"12"},
        {"VERSION_ID=24.04", L"24.04"},
        {"ID=arch\n", L""},
        {"XVERSION_ID=1\n", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::OsReleaseVersionId(c.content), c.version) << c.content;
    // The live call must name Linux and find some version on whatever machine runs the tests.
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
    // Per the table, only state 4 reports internet access, and states 2 and 3 map to the same
    // flags. State 1 gives a result with no flags, while state 0 and the out-of-range 77 give no
    // result at all.
    const Case cases[] = {
        {0, false, 0, false},   {1, true, 0, false},   {2, true, 0x20, false},
        {3, true, 0x20, false}, {4, true, 0x40, true}, {77, false, 0, false},
    };
    for (const auto& c : cases) {
        const auto connectivity = platform::ConnectivityFromNetworkManager(c.state);
        // ASSERT ends the test at the first case whose presence differs, before the optional would
        // be dereferenced below.
        ASSERT_EQ(connectivity.has_value(), c.probed) << c.state;
        if (connectivity) {
            EXPECT_EQ(connectivity->flags, c.flags) << c.state;
            EXPECT_EQ(connectivity->connectedToInternet, c.internet) << c.state;
        }
    }
}

TEST(SystemInfoTest, NoSystemBusMeansTheProbeDidNotRun)
{
    // Pointing the bus address at a socket path that does not exist makes the connection fail, and
    // the probe must then give no result rather than a disconnected network.
    test::ScopedEnv bus(L"DBUS_SYSTEM_BUS_ADDRESS", L"unix:path=/nonexistent/bus");
    EXPECT_FALSE(platform::ProbeConnectivity());
}

TEST(SystemInfoTest, ElevationFollowsTheEffectiveUser)
{
    // On POSIX, elevated means root by the effective user id, not the real one.
    EXPECT_EQ(platform::IsProcessElevated(), geteuid() == 0);
}

TEST(SystemInfoTest, ScreenSizeOfTheOffscreenDisplay)
{
    // SDL's offscreen driver gives a display without a physical screen, so the test runs headless;
    // the unknown driver name set later must make the query return an empty optional.
    test::ScopedEnv driver(L"SDL_VIDEODRIVER", L"offscreen");
    const auto screen = platform::PrimaryScreenSize();
    ASSERT_TRUE(screen);
    EXPECT_GT(screen->width, 0);
    EXPECT_GT(screen->height, 0);
    test::ScopedEnv none(L"SDL_VIDEODRIVER", L"no-such-driver");
    EXPECT_FALSE(platform::PrimaryScreenSize());
}

#else

TEST(SystemInfoTest, PlatformVersionIsTheSystemsOwnNumbers)
{
    const platform::PlatformVersion version = platform::GetPlatformVersion();
    EXPECT_EQ(version.name, L"Windows");
    // The kernel's own answer, which no compatibility setting changes either.
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    // The function is fetched by name from the already loaded ntdll and cast to the signature
    // declared above. A return of zero is success, and it is checked before any field is compared.
    const auto getVersion = reinterpret_cast<GetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    ASSERT_NE(getVersion, nullptr);
    OSVERSIONINFOW system{};
    system.dwOSVersionInfoSize = sizeof system;
    ASSERT_EQ(getVersion(&system), 0);
    EXPECT_EQ(version.major, system.dwMajorVersion);
    EXPECT_EQ(version.minor, system.dwMinorVersion);
    // Only the low 16 bits of the build number are compared. The version string is the three
    // numbers joined by dots, so major 10, minor 0 and build 1234 give "10.0.1234".
    EXPECT_EQ(version.build, system.dwBuildNumber & 0xFFFF);
    EXPECT_EQ(version.version, std::to_wstring(system.dwMajorVersion) + L"." +
                                   std::to_wstring(system.dwMinorVersion) + L"." +
                                   std::to_wstring(system.dwBuildNumber & 0xFFFF));
}

// A network-list manager that answers as a test says.
class FakeNetworkList : public INetworkListManager {
public:
    HRESULT connectivityResult = S_OK;
    NLM_CONNECTIVITY connectivity = NLM_CONNECTIVITY_DISCONNECTED;
    HRESULT internetResult = S_OK;
    VARIANT_BOOL internet = VARIANT_FALSE;
    // Counts calls to IsConnectedToInternet, so a case can prove whether the second question was
    // asked.
    int internetQuestions = 0;

    // The flags are written even when a failure is returned, so the code under test must go by the
    // HRESULT and not by the flags.
    HRESULT STDMETHODCALLTYPE GetConnectivity(NLM_CONNECTIVITY* flags) override
    {
        *flags = connectivity;
        return connectivityResult;
    }
    HRESULT STDMETHODCALLTYPE IsConnectedToInternet(VARIANT_BOOL* connected) override
    {
        ++internetQuestions;
        // On failure the output is left untouched, so no leftover value can pass for an answer.
        if (SUCCEEDED(internetResult))
            *connected = internet;
        return internetResult;
    }

    // No other interface is offered; any request for one gets E_NOINTERFACE and a null pointer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The fake lives on the stack and is never freed through COM, so its reference counts are
    // constants.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // The remaining methods exist only to make the class concrete; each answers E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetNetworks(NLM_ENUM_NETWORK, IEnumNetworks**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetNetwork(GUID, INetwork**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNetworkConnections(IEnumNetworkConnections**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetNetworkConnection(GUID, INetworkConnection**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE IsConnected(VARIANT_BOOL*) override { return E_NOTIMPL; }
};

TEST(SystemInfoTest, NetworkListAnswersBecomeConnectivity)
{
    struct Case {
        const char* name;
        HRESULT connectivityResult;
        int flags;
        HRESULT internetResult;
        VARIANT_BOOL internet;
        std::optional<platform::Connectivity> expected;
        int internetQuestions;
    };
    // A failed GetConnectivity gives no result and asks nothing more. Zero flags give a result
    // without asking about the internet, and any other flags lead to one question. Flags pass
    // through unchanged, as the internet case keeps its 0x2 bit. connectedToInternet is true only
    // when the second question both succeeds and answers yes.
    const Case cases[] = {
        {"no answer", E_FAIL, 0x40, S_OK, VARIANT_TRUE, std::nullopt, 0},
        {"disconnected", S_OK, 0, S_OK, VARIANT_TRUE, platform::Connectivity{0, false}, 0},
        {"subnet only", S_OK, NLM_CONNECTIVITY_IPV4_SUBNET, S_OK, VARIANT_FALSE,
         platform::Connectivity{0x10, false}, 1},
        {"local network", S_OK, NLM_CONNECTIVITY_IPV4_LOCALNETWORK, S_OK, VARIANT_FALSE,
         platform::Connectivity{platform::kConnectivityLocalNetwork, false}, 1},
        {"internet", S_OK, NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_NOTRAFFIC, S_OK,
         VARIANT_TRUE, platform::Connectivity{platform::kConnectivityInternet | 0x2, true}, 1},
        {"internet unknown", S_OK, NLM_CONNECTIVITY_IPV4_INTERNET, E_FAIL, VARIANT_TRUE,
         platform::Connectivity{platform::kConnectivityInternet, false}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake for each case starts the question counter at zero.
        FakeNetworkList manager;
        manager.connectivityResult = c.connectivityResult;
        manager.connectivity = static_cast<NLM_CONNECTIVITY>(c.flags);
        manager.internetResult = c.internetResult;
        manager.internet = c.internet;
        const auto connectivity = platform::ConnectivityFromNetworkList(manager);
        ASSERT_EQ(connectivity.has_value(), c.expected.has_value());
        if (connectivity) {
            EXPECT_EQ(connectivity->flags, c.expected->flags);
            EXPECT_EQ(connectivity->connectedToInternet, c.expected->connectedToInternet);
        }
        EXPECT_EQ(manager.internetQuestions, c.internetQuestions);
    }
}

// The system's service answers on a thread without COM (which gets it for the call only) and on
// one that has it already (which keeps it).
TEST(SystemInfoTest, TheProbeRunsWithOrWithoutCOMOnTheThread)
{
    for (const bool comFirst : {false, true}) {
        SCOPED_TRACE(comFirst ? "COM first" : "no COM");
        bool probed = false;
        HRESULT afterwards = E_FAIL;
        // Each case runs on a new thread, so the COM state of the test's own thread is never
        // touched.
        std::thread([&] {
            if (comFirst)
                CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            probed = platform::ProbeConnectivity().has_value();
            // A second CoInitializeEx shows what the probe left behind: S_OK means COM was no
            // longer initialized on the thread, and S_FALSE means it still was. Either result
            // needs a matching CoUninitialize, which the next line supplies.
            afterwards = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            CoUninitialize();
            if (comFirst)
                CoUninitialize();
        }).join();
        EXPECT_TRUE(probed);
        // Without COM first, the probe must have undone its own initialization; with COM first, it
        // must have kept the caller's.
        EXPECT_EQ(afterwards, comFirst ? S_FALSE : S_OK) << "COM left as it was";
    }
}

// By the token's groups: the Administrators group counts when it is enabled, not when the token
// holds it for denying only (an administrator's process that was not elevated).
TEST(SystemInfoTest, ElevationFollowsTheTokensAdministratorsGroup)
{
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    // This first call only reports the needed buffer size in `size`; its failure is expected and
    // not checked.
    GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer(size);
    ASSERT_TRUE(GetTokenInformation(token, TokenGroups, buffer.data(), size, &size));
    CloseHandle(token);
    std::uint8_t administrators[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof administrators;
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &sidSize));
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    bool enabled = false;
    // If the group appears more than once, the last entry decides; a token without it leaves
    // `enabled` false.
    for (DWORD i = 0; i < groups->GroupCount; ++i)
        if (EqualSid(groups->Groups[i].Sid, administrators))
            enabled = (groups->Groups[i].Attributes & SE_GROUP_ENABLED) != 0 &&
                      (groups->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY) == 0;
    EXPECT_EQ(platform::IsProcessElevated(), enabled);
}

TEST(SystemInfoTest, LocaleNamesSplitIntoLanguageAndCountry)
{
    struct Case {
        std::wstring name;
        std::string language, country;
    };
    // A script subtag in the middle, as in sr-Latn-RS, is skipped, so the country is the last
    // part. An empty name and an unknown locale both give two empty strings.
    const Case cases[] = {
        {L"zh-CN", "zh", "CN"}, {L"en-US", "en", "US"}, {L"sr-Latn-RS", "sr", "RS"},
        {L"pt-BR", "pt", "BR"}, {L"", "", ""},          {L"no-such-locale", "", ""},
    };
    for (const auto& c : cases) {
        const platform::LocaleParts parts = platform::LocalePartsOf(c.name);
        EXPECT_EQ(parts.language, c.language) << test::Utf8(c.name);
        EXPECT_EQ(parts.country, c.country) << test::Utf8(c.name);
    }
}

TEST(SystemInfoTest, ScreenSizeIsThePrimaryMonitors)
{
    const auto screen = platform::PrimaryScreenSize();
    ASSERT_TRUE(screen);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // The reference is the monitor holding point 0,0, falling back to the primary one. Its width
    // and height are right minus left and bottom minus top of its rectangle.
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
    EXPECT_EQ(screen->width, monitor.rcMonitor.right - monitor.rcMonitor.left);
    EXPECT_EQ(screen->height, monitor.rcMonitor.bottom - monitor.rcMonitor.top);
}

#endif

} // namespace
