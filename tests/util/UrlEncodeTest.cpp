/*
 * Tests UrlEncode, which escapes bytes as %XX in upper-case hex and turns a space into +, and
 * UrlEncodeWide, which encodes wide text as UTF-8 first.
 */
#include "util/UrlEncode.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlEncodeTest, EncodesByteByByte)
{
    struct Case {
        std::string in, out;
    };
    // URL punctuation, %, ~, ! and other printable ASCII pass through unchanged; control bytes,
    // NUL and bytes from 0x80 up are escaped.
    const Case cases[] = {
        {"a b", "a+b"},
        {"x?y=1&z=%41", "x?y=1&z=%41"},
        {"\xC3\xA9", "%C3%A9"},
        {"\t", "%09"},
        {"", ""},
        {std::string("\x00\x7F~!", 4), "%00%7F~!"},
        {"http://h/p:1/+", "http://h/p:1/+"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
}

TEST(UrlEncodeTest, WideTextIsEncodedAsUtf8)
{
    EXPECT_EQ(UrlEncodeWide(L"\u4E0B"), L"%E4%B8%8B");
    EXPECT_EQ(UrlEncodeWide(L"http://h/\u5B89 \u88C5.exe"), L"http://h/%E5%AE%89+%E8%A3%85.exe");
}

} // namespace
