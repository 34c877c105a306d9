#include "platform/Utf8.h"

#include <gtest/gtest.h>

namespace {

constexpr wchar_t R = platform::kReplacementCharacter;

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::wstring text;
};

TEST(Utf8Test, DecodesValidTextAndReplacesEachMaximalInvalidPart)
{
    const DecodeCase cases[] = {
        {"ascii", "abc", L"abc"},
        {"two to four bytes", "\xC3\xA9\xE4\xB8\x8B\xF0\x9F\x98\x80", L"\u00E9\u4E0B\U0001F600"},
        {"lone continuation", "a\x80z", {L'a', R, L'z'}},
        {"overlong two-byte", "\xC0\x80", {R, R}},
        {"overlong three-byte", "\xE0\x80\x80", {R, R, R}},
        {"surrogate", "\xED\xA0\x80", {R, R, R}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"truncated sequence at the end", "x\xE4\xB8", {L'x', R}},
        {"truncated sequence before ascii", "\xE4\xB8y", {R, L'y'}},
        {"invalid lead bytes", "\xFE\xFF", {R, R}},
        {"embedded nul kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::DecodeUtf8(c.bytes), c.text) << c.name;
        EXPECT_EQ(platform::IsValidUtf8(c.bytes), c.text.find(R) == std::wstring::npos) << c.name;
    }
}

TEST(Utf8Test, EncodesAndRoundTripsAndReplacesInvalidCodePoints)
{
    const std::wstring text = L"Tovanel \u5B89\u88C5 \U0001F600";
    EXPECT_EQ(platform::DecodeUtf8(platform::EncodeUtf8(text)), text);
    EXPECT_EQ(platform::EncodeUtf8(L"\u4E0B"), "\xE4\xB8\x8B");
    const std::wstring invalid{static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)};
    EXPECT_EQ(platform::EncodeUtf8(invalid), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
