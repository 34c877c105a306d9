#include "platform/Environment.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "platform/CommandLineSplit.h"
#include "platform/FileSystem.h"

#include <windows.h>
#endif

namespace {

TEST(EnvironmentTest, LibrarySearchKeepsOnlyAbsoluteEntries)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"/usr/lib:/opt/x/lib", "/usr/lib:/opt/x/lib"},
        {":/usr/lib::relative:./lib:/opt/lib:", "/usr/lib:/opt/lib"},
        {"", ""},
        {".", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::HardenedLibraryPath(c.in), c.out) << c.in;

#ifndef _WIN32
    test::ScopedEnv searchPath(L"LD_LIBRARY_PATH", L"lib::/usr/lib");
    platform::HardenLibrarySearch();
    EXPECT_EQ(platform::GetEnvironmentValue(L"LD_LIBRARY_PATH"), L"/usr/lib");
    test::ScopedEnv relativeOnly(L"LD_LIBRARY_PATH", L".:lib");
    platform::HardenLibrarySearch();
    EXPECT_FALSE(platform::GetEnvironmentValue(L"LD_LIBRARY_PATH")) << "nothing left to search";
#endif
}

TEST(EnvironmentTest, ValuesRoundTripAsText)
{
    test::ScopedEnv value(L"TOVANEL_TEST_VALUE", L"\u5B89\u88C5 x=1");
    EXPECT_EQ(platform::GetEnvironmentValue(L"TOVANEL_TEST_VALUE"), L"\u5B89\u88C5 x=1");
    test::ScopedEnv empty(L"TOVANEL_TEST_VALUE", L"");
    EXPECT_EQ(platform::GetEnvironmentValue(L"TOVANEL_TEST_VALUE"), L"") << "set, and empty";
    const std::wstring longValue(5000, L'v');
    test::ScopedEnv large(L"TOVANEL_TEST_VALUE", longValue);
    EXPECT_EQ(platform::GetEnvironmentValue(L"TOVANEL_TEST_VALUE"), longValue);
    test::ScopedEnv unset(L"TOVANEL_TEST_VALUE", std::nullopt);
    EXPECT_FALSE(platform::GetEnvironmentValue(L"TOVANEL_TEST_VALUE"));
    EXPECT_TRUE(platform::UnsetEnvironmentValue(L"TOVANEL_TEST_VALUE")) << "unset twice";
}

#ifdef _WIN32

TEST(EnvironmentTest, ArgumentsAreTheCommandLineByTheSystemsRules)
{
    const std::vector<std::wstring> arguments = platform::CommandLineArguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ(arguments, platform::SplitCommandLine(GetCommandLineW()));
    EXPECT_EQ(platform::FileNameOf(arguments.front()).rfind(L"platform_tests", 0), 0u);
}

// A library put into the current folder (a download folder, say) is never loaded by name once
// the search is hardened. Run in processes of their own, as the hardening can't be undone.
TEST(EnvironmentDeathTest, AHardenedSearchLoadsNoLibraryFromTheCurrentFolder)
{
    // One per process: each death test's process runs this body again, with a folder of its
    // own that it removes at its exit.
    static const test::TempDir dir;
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    // A library of the system that nothing here has loaded, under a name of its own.
    const std::wstring planted = dir / L"tovanel-planted.dll";
    ASSERT_TRUE(
        CopyFileW((std::wstring(system) + L"\\wtsapi32.dll").c_str(), planted.c_str(), FALSE));
    const std::wstring home = platform::CurrentFolder();
    // Leaves the current folder as it was, and the library unloaded, so that the folder can
    // be removed.
    const auto loads = [&](const std::wstring& name) {
        SetCurrentDirectoryW(dir.Path().c_str());
        const HMODULE library = LoadLibraryW(name.c_str());
        SetCurrentDirectoryW(home.c_str());
        if (library != nullptr)
            FreeLibrary(library);
        return library != nullptr;
    };
    EXPECT_EXIT(std::exit(loads(L"tovanel-planted.dll") ? 1 : 0), ::testing::ExitedWithCode(1), "")
        << "found there before";
    EXPECT_EXIT(
        {
            platform::HardenLibrarySearch();
            std::exit(loads(L"tovanel-planted.dll") ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            platform::HardenLibrarySearch();
            std::exit(loads(planted) ? 1 : 0);
        },
        ::testing::ExitedWithCode(1), "")
        << "by its full path it still loads";
}

#endif

} // namespace
