#include "platform/Utf8.h"

#include <cwchar>
#include <gtest/gtest.h>
#include <random>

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
    // Surrogates out of order are two lone ones.
    const std::wstring invalid{static_cast<wchar_t>(0xDC00), static_cast<wchar_t>(0xD800)};
    EXPECT_EQ(platform::EncodeUtf8(invalid), "\xEF\xBF\xBD\xEF\xBF\xBD");
#if WCHAR_MAX > 0xFFFF
    EXPECT_EQ(platform::EncodeUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))),
              "\xEF\xBF\xBD");
#endif
}

TEST(Utf8Test, AsciiRunsOfEveryLengthBesideOtherCharactersRoundTrip)
{
    // Runs of ASCII of 0 to 40 characters between multi-byte ones, and an invalid byte now and
    // then: the widening of ASCII blocks must start and stop at every offset.
    std::mt19937 random(3);
    for (int round = 0; round < 500; ++round) {
        std::wstring text;
        std::string invalidBytes;
        while (text.size() < 120) {
            for (int n = std::uniform_int_distribution<int>(0, 40)(random); n > 0; --n)
                text.push_back(
                    static_cast<wchar_t>(std::uniform_int_distribution<int>(1, 127)(random)));
            // A character beyond U+FFFF is a surrogate pair where wchar_t has 16 bits.
            const wchar_t* const others[] = {L"\u00E9", L"\u5B89", L"\U0001F600"};
            text += others[std::uniform_int_distribution<int>(0, 2)(random)];
        }
        const std::string bytes = platform::EncodeUtf8(text);
        ASSERT_EQ(platform::DecodeUtf8(bytes), text) << round;
        // A stray continuation byte between two characters becomes one replacement character.
        std::size_t cut = bytes.size() / 2;
        while ((static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            ++cut;
        const std::string broken = bytes.substr(0, cut) + "\x80" + bytes.substr(cut);
        EXPECT_EQ(platform::DecodeUtf8(broken), platform::DecodeUtf8(bytes.substr(0, cut)) + R +
                                                    platform::DecodeUtf8(bytes.substr(cut)))
            << round;
    }
}

// Wide text in 16-bit units, as Windows has it: code points above U+FFFF are surrogate pairs,
// decoded from and encoded to one four-byte sequence, and a surrogate without its partner is
// U+FFFD, never half a character in UTF-8.
TEST(Utf8Test, SixteenBitTextPairsSurrogatesAndReplacesLoneOnes)
{
    const std::u16string pair = u"\U0001F600";
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(platform::DecodeUtf8ToUtf16("a\xF0\x9F\x98\x80z"), u"a" + pair + u"z");
    EXPECT_EQ(platform::DecodeUtf8ToUtf16("\xF4\x90\x80\x80"), std::u16string(4, u'\xFFFD'));
    EXPECT_EQ(platform::EncodeUtf8(pair), "\xF0\x9F\x98\x80");
    const struct {
        const char* name;
        std::u16string text;
        std::string bytes;
    } lone[] = {
        {"high alone at the end", {u'a', char16_t(0xD83D)}, "a\xEF\xBF\xBD"},
        {"high before a letter",
         {char16_t(0xD83D), u'b'},
         "\xEF\xBF\xBD"
         "b"},
        {"low alone", {char16_t(0xDE00)}, "\xEF\xBF\xBD"},
        {"reversed pair", {char16_t(0xDE00), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : lone)
        EXPECT_EQ(platform::EncodeUtf8(c.text), c.bytes) << c.name;

    // ASCII blocks of every length and offset, widened to 16 bits, between other characters.
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        std::u16string text;
        while (text.size() < 120) {
            for (int n = std::uniform_int_distribution<int>(0, 40)(random); n > 0; --n)
                text.push_back(
                    static_cast<char16_t>(std::uniform_int_distribution<int>(1, 127)(random)));
            const std::u16string others[] = {u"\u00E9", u"\u5B89", pair};
            text += others[std::uniform_int_distribution<int>(0, 2)(random)];
        }
        ASSERT_EQ(platform::DecodeUtf8ToUtf16(platform::EncodeUtf8(text)), text) << round;
    }
}

TEST(Utf8Test, TextCutToALengthKeepsSurrogatePairsWhole)
{
    // U+1F600 as the pair Windows' 16-bit text holds; the cut works on any width.
    const std::wstring text = {L'a', wchar_t(0xD83D), wchar_t(0xDE00), L'b'};
    const struct {
        std::size_t units;
        std::size_t kept;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 4}, {9, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::CutText(text, c.units), std::wstring_view(text).substr(0, c.kept))
            << c.units;
    // A lone high surrogate at the cut is no pair: cut as any character.
    const std::wstring lone = {L'a', wchar_t(0xD83D), L'b'};
    EXPECT_EQ(platform::CutText(lone, 2).size(), 2u);
}

} // namespace
