/*
 * Tests ToWide and ToNarrow, which convert between wide text and bytes in a given code page,
 * stopping at the first NUL.
 */
#include "util/TextConversion.h"

#include <gtest/gtest.h>

namespace {

TEST(TextConversionTest, InputEndsAtItsFirstNul)
{
    EXPECT_EQ(ToWide(std::string("ab\0cd", 5), 65001), L"ab");
    EXPECT_EQ(ToNarrow(std::wstring(L"ab\0cd", 5), 65001), "ab");
}

TEST(TextConversionTest, CodePagesConvertAndRefusalsGiveEmptyText)
{
    EXPECT_EQ(ToWide("\xE4\xB8\x8B\xE8\xBD\xBD", 65001), L"\u4E0B\u8F7D");
    EXPECT_EQ(ToNarrow(L"\u4E0B\u8F7D", 936), "\xCF\xC2\xD4\xD8");
    EXPECT_EQ(ToWide("\xCF\xC2\xD4\xD8", 936), L"\u4E0B\u8F7D");
    // A truncated double-byte sequence and a character the code page cannot hold both give empty
    // text rather than a partial result.
    EXPECT_EQ(ToWide("\xCF", 936), L"");
    EXPECT_EQ(ToNarrow(L"\u4E0B", 1252), "");
    EXPECT_EQ(ToWide("a\xFF", 65001), L"a\uFFFD") << "UTF-8 replaces, it does not refuse";
}

} // namespace
