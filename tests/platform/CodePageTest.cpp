/*
 * Checks conversion between multibyte text in a numbered code page and wide strings. UTF-8 and
 * numbered pages convert both ways. Text a page cannot carry, a broken byte sequence or an unknown
 * page gives no value instead of lossy text. UTF-8 substitutes U+FFFD rather than refusing.
 * kCodePageSystem follows the ANSI code page on Windows and the locale's codeset elsewhere.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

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
    EXPECT_FALSE(platform::WideToMultiByte(L"\u0100", 1252)) << "no look-alike instead (A)";
    EXPECT_FALSE(platform::MultiByteToWide("abc", 4242)) << "no such code page";
    EXPECT_FALSE(platform::WideToMultiByte(L"abc", 4242)) << "no such code page";
}

TEST(CodePageTest, Utf8NeverRefusesAndEmptyTextStaysEmpty)
{
    // The literal is split so that "b" is not read as another hex digit of \xFF. The lone 0xFF
    // byte becomes U+FFFD and the letters around it survive. Below, a lone surrogate 0xD800
    // likewise encodes as the three-byte form of U+FFFD.
    EXPECT_EQ(platform::MultiByteToWide("a\xFF"
                                        "b",
                                        platform::kCodePageUtf8),
              L"a\uFFFDb");
    EXPECT_EQ(platform::WideToMultiByte(std::wstring(1, wchar_t(0xD800)), platform::kCodePageUtf8),
              "\xEF\xBF\xBD");
    for (const unsigned codePage : {platform::kCodePageUtf8, 936u, 1252u}) {
        EXPECT_EQ(platform::MultiByteToWide("", codePage), L"") << codePage;
        EXPECT_EQ(platform::WideToMultiByte(L"", codePage), "") << codePage;
    }
}

#ifdef _WIN32
TEST(CodePageTest, SystemCodePageIsTheAnsiCodePage)
{
    const UINT ansi = GetACP();
    EXPECT_EQ(platform::SystemCodeset(), ansi == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(ansi));
    // Every single byte converts as the code page's number converts it.
    for (int byte = 1; byte < 0x100; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        const auto wide = platform::MultiByteToWide(text, ansi);
        EXPECT_EQ(platform::MultiByteToWide(text, platform::kCodePageSystem), wide) << byte;
        // Bytes the ANSI page leaves undefined give no value and are skipped. Every defined byte
        // must convert back through the system page to the same single byte.
        if (wide) {
            EXPECT_EQ(platform::WideToMultiByte(*wide, platform::kCodePageSystem), text) << byte;
        }
    }
    EXPECT_EQ(platform::WideToMultiByte(L"C:\\Tovanel", platform::kCodePageSystem), "C:\\Tovanel");
}
#else
TEST(CodePageTest, SystemCodePageIsUtf8UnderUtf8AndPlainCLocales)
{
    const std::string codeset = platform::SystemCodeset();
    // Other codesets would convert these bytes differently. So the test runs only under UTF-8 or
    // the C locale's ASCII codeset, where the system page is expected to act as UTF-8.
    if (codeset != "UTF-8" && codeset != "ANSI_X3.4-1968")
        GTEST_SKIP() << "locale codeset " << codeset;
    EXPECT_EQ(platform::WideToMultiByte(L"/tmp/\u5B89\u88C5", platform::kCodePageSystem),
              "/tmp/\xE5\xAE\x89\xE8\xA3\x85");
    EXPECT_EQ(platform::MultiByteToWide("/tmp/\xE5\xAE\x89\xE8\xA3\x85", platform::kCodePageSystem),
              L"/tmp/\u5B89\u88C5");
}

#endif

} // namespace
