/*
 * Checks WindowsVersionName, which turns major, minor and build numbers into a short name, and
 * GetOsVersionName, which reports the running platform's name and version.
 */
#include "util/OsVersion.h"

#include <gtest/gtest.h>

namespace {

TEST(OsVersionTest, WindowsVersionNamesByNumber)
{
    struct Case {
        unsigned major, minor, build;
        bool serverR2;
        std::wstring name;
    };
    // Majors below 5 give XP-. A minor past the last known one adds + to the previous name: 5.3 is
    // XP+, 6.4 is 8.1+ and 10.1 is 10+. An unknown major prints major.minor.build, keeping only
    // the build's low 16 bits, so 0x12345 keeps 0x2345, that is 9029.
    const Case cases[] = {
        {4, 0, 0, false, L"XP-"},         {0, 0, 0, false, L"XP-"},
        {5, 0, 0, false, L"2K"},          {5, 1, 0, false, L"XP"},
        {5, 2, 0, false, L"Server 2003"}, {5, 2, 0, true, L"Server 2003 R2"},
        {5, 3, 0, false, L"XP+"},         {6, 0, 0, false, L"Vista"},
        {6, 1, 7601, false, L"7"},        {6, 2, 0, false, L"8"},
        {6, 3, 0, false, L"8.1"},         {6, 4, 0, false, L"8.1+"},
        {7, 0, 5, false, L"7.0.5"},       {10, 0, 19045, false, L"10"},
        {10, 1, 0, false, L"10+"},        {11, 2, 0x12345, false, L"11.2.9029"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowsVersionName(c.major, c.minor, c.build, c.serverR2), c.name)
            << c.major << "." << c.minor;
}

TEST(OsVersionTest, ThisPlatformReportsItsNameAndVersion)
{
    std::wstring platform = L"unset";
    std::wstring version;
    GetOsVersionName(platform, version);
#ifdef _WIN32
    EXPECT_EQ(platform, L"Windows");
    EXPECT_TRUE(version == L"10" || version == L"8.1" || version == L"8" || version == L"7")
        << "a version these builds run on";
#else
    EXPECT_EQ(platform, L"Linux");
    EXPECT_FALSE(version.empty());
    EXPECT_EQ(version.find(L"XP"), std::wstring::npos);
#endif
}

} // namespace
