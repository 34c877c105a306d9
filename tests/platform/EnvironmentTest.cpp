#include "platform/Environment.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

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

    test::ScopedEnv searchPath(L"LD_LIBRARY_PATH", L"lib::/usr/lib");
    platform::HardenLibrarySearch();
    EXPECT_EQ(platform::GetEnvironmentValue(L"LD_LIBRARY_PATH"), L"/usr/lib");
    test::ScopedEnv relativeOnly(L"LD_LIBRARY_PATH", L".:lib");
    platform::HardenLibrarySearch();
    EXPECT_FALSE(platform::GetEnvironmentValue(L"LD_LIBRARY_PATH")) << "nothing left to search";
}

TEST(EnvironmentTest, ValuesRoundTripAsText)
{
    test::ScopedEnv value(L"TOVANEL_TEST_VALUE", L"\u5B89\u88C5 x=1");
    EXPECT_EQ(platform::GetEnvironmentValue(L"TOVANEL_TEST_VALUE"), L"\u5B89\u88C5 x=1");
    test::ScopedEnv unset(L"TOVANEL_TEST_VALUE", std::nullopt);
    EXPECT_FALSE(platform::GetEnvironmentValue(L"TOVANEL_TEST_VALUE"));
}

} // namespace
