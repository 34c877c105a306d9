#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePageTest, Utf8CodePageConvertsBothWays)
{
    EXPECT_EQ(platform::MultiByteToWide("\xE5\xAE\x89\xE8\xA3\x85", platform::kCodePageUtf8),
              L"\u5B89\u88C5");
    EXPECT_EQ(platform::WideToMultiByte(L"\u5B89\u88C5", platform::kCodePageUtf8),
              "\xE5\xAE\x89\xE8\xA3\x85");
}

TEST(CodePageTest, NumberedCodePagesGoThroughTheirCharacterSets)
{
    // GBK: U+4E0B is CF C2.
    EXPECT_EQ(platform::MultiByteToWide("\xCF\xC2", 936), L"\u4E0B");
    EXPECT_EQ(platform::WideToMultiByte(L"\u4E0B", 936), "\xCF\xC2");
    EXPECT_EQ(platform::MultiByteToWide("caf\xE9", 1252), L"caf\u00E9");
}

TEST(CodePageTest, RefusedConversionsGiveNothing)
{
    EXPECT_FALSE(platform::MultiByteToWide("\xCF", 936)) << "a truncated double-byte character";
    EXPECT_FALSE(platform::WideToMultiByte(L"\U0001F600", 1252)) << "not in the code page";
    EXPECT_FALSE(platform::MultiByteToWide("abc", 4242)) << "no such code page";
}

TEST(CodePageTest, SystemCodePageIsUtf8UnderUtf8AndPlainCLocales)
{
    const std::string codeset = platform::SystemCodeset();
    if (codeset != "UTF-8" && codeset != "ANSI_X3.4-1968")
        GTEST_SKIP() << "locale codeset " << codeset;
    EXPECT_EQ(platform::WideToMultiByte(L"/tmp/\u5B89\u88C5", platform::kCodePageSystem),
              "/tmp/\xE5\xAE\x89\xE8\xA3\x85");
    EXPECT_EQ(platform::MultiByteToWide("/tmp/\xE5\xAE\x89\xE8\xA3\x85", platform::kCodePageSystem),
              L"/tmp/\u5B89\u88C5");
}

} // namespace
