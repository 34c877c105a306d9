// The rich box's formats: tagged text read into text and runs, written back, and the runs kept
// in step with edits.
#include "uikit/compound/TextRuns.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

using namespace uikit;

namespace {

constexpr RunFormat kPlain{};
constexpr RunFormat kBold{.bold = true};

RunFormat Colored(std::uint32_t color, bool bold = false)
{
    RunFormat format;
    format.color = color;
    format.bold = bold;
    return format;
}

RunFormat Font(int id, bool bold = false, bool italic = false, bool underline = false)
{
    return {.font = id, .bold = bold, .italic = italic, .underline = underline};
}

std::string Describe(const std::vector<TextRun>& runs)
{
    std::string out;
    for (const TextRun& run : runs)
        out += "[" + std::to_string(run.length) + " font " + std::to_string(run.format.font) +
               " color " + std::to_string(run.format.color) + (run.format.bold ? " b" : "") +
               (run.format.italic ? " i" : "") + (run.format.underline ? " u" : "") + "]";
    return out;
}

TEST(RichEditTaggedTextTest, TaggedTextReadsIntoTextAndRuns)
{
    struct Case {
        std::wstring tagged;
        std::wstring text;
        std::vector<TextRun> runs;
    };
    const std::vector<Case> cases = {
        {L"plain", L"plain", {{kPlain, 5}}},
        {L"a{b}bold{/b}c", L"aboldc", {{kPlain, 1}, {kBold, 4}, {kPlain, 1}}},
        {L"<b>x</b>y", L"xy", {{kBold, 1}, {kPlain, 1}}},
        // Bold, italic, underline and font share one stack: any of their end tags pops it.
        {L"{b}a{i}b{/u}c{/b}d",
         L"abcd",
         {{kBold, 1}, {{.bold = true, .italic = true}, 1}, {kBold, 1}, {kPlain, 1}}},
        {L"{c #FF0000}r{c #80102030}a{/c}r{/c}",
         L"rar",
         {{Colored(0xFFFF0000), 1}, {Colored(0x80102030), 1}, {Colored(0xFFFF0000), 1}}},
        {L"{b}{c #00FF00}g{/c}{/b}", L"g", {{Colored(0xFF00FF00, true), 1}}},
        // A font by id starts its flags anew; a font by face keeps the box's font, takes its flags.
        {L"{b}{f 2}x{/f}y", L"xy", {{Font(2), 1}, {kBold, 1}}},
        {L"{f Sans 12 bold italic}x", L"x", {{Font(-1, true, true), 1}}},
        {L"a{n}b\nc", L"a\nb\nc", {{kPlain, 5}}},
        // Raw text keeps tags as they stand, up to its end tag or the end of the text.
        {L"{r}{b}x{/r}<r><c 1></r>", L"{b}x<c 1>", {{kPlain, 9}}},
        {L"{b}{r}un{/b}ended", L"un{/b}ended", {{kBold, 11}}},
        // Tags the runs hold nothing of are left out, their text kept; a picture is no text.
        {L"{a http://x}link{/a} {p}{s}{x 4}{y 2}{v}t{/v}{i file='p.png'}",
         L"link t",
         {{kPlain, 6}}},
        // What is no well-formed tag is text.
        {L"a < b > c", L"a < b > c", {{kPlain, 9}}},
        {L"{b", L"{b", {{kPlain, 2}}},
        {L"{bold}{B}{/b x}{ b}<b", L"{bold}{B}{/b x}{ b}<b", {{kPlain, 21}}},
        {L"{b x", L"{b x", {{kPlain, 4}}},
        {L"{b}}", L"}", {{kBold, 1}}},
        // End tags past what was opened change nothing; an unclosed tag lasts to the end.
        {L"{/b}{/c}{/f}x{b}y", L"xy", {{kPlain, 1}, {kBold, 1}}},
        {L"{b}{/b}", L"", {}},
    };
    for (const Case& c : cases) {
        const TaggedText parsed = ParseTaggedText(c.tagged);
        EXPECT_EQ(parsed.text, c.text) << test::Utf8(c.tagged);
        EXPECT_EQ(parsed.runs, c.runs) << test::Utf8(c.tagged) << ": " << Describe(parsed.runs)
                                       << " wanted " << Describe(c.runs);

        // Written back, the text reads as the same text and runs.
        const std::wstring written = ToTaggedText(parsed.text, parsed.runs);
        const TaggedText again = ParseTaggedText(written);
        EXPECT_EQ(again.text, parsed.text) << test::Utf8(written);
        EXPECT_EQ(again.runs, parsed.runs) << test::Utf8(written);
    }
}

// Any text in any formats survives being written as tags and read back: brackets, slashes and
// letters that look like tags, the raw tags' own end tags, next to runs of every kind.
TEST(RichEditTaggedTextTest, AnyTextAndRunsRoundTrip)
{
    const std::wstring alphabet = L"<>{}/ brcnf#1\nx";
    const std::vector<RunFormat> formats = {kPlain, kBold, Colored(0xFF112233),
                                            Font(1, false, true, true), Colored(0x7F000000, true)};
    std::mt19937 random(7);
    auto next = [&random](std::uint32_t bound) {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random);
    };
    for (int round = 0; round < 2000; ++round) {
        std::wstring text;
        std::vector<TextRun> runs;
        const std::uint32_t count = 1 + next(5);
        for (std::uint32_t r = 0; r < count; ++r) {
            const std::size_t length = 1 + next(8);
            for (std::size_t i = 0; i < length; ++i)
                text += alphabet[next(static_cast<std::uint32_t>(alphabet.size()))];
            const RunFormat& format = formats[next(static_cast<std::uint32_t>(formats.size()))];
            if (!runs.empty() && runs.back().format == format)
                runs.back().length += length;
            else
                runs.push_back({format, length});
        }
        const std::wstring written = ToTaggedText(text, runs);
        const TaggedText read = ParseTaggedText(written);
        ASSERT_EQ(read.text, text) << test::Utf8(written);
        ASSERT_EQ(read.runs, runs) << test::Utf8(written);
    }
    // The plain text of a box without formats reads back as it was, tags and all.
    const std::wstring literal = L"{b}<b>{/r}</r>{r}<r>";
    EXPECT_EQ(ParseTaggedText(ToTaggedText(literal, {})).text, literal);
}

// Hostile text costs what its length does: many tags, brackets that never close, deep nesting.
TEST(RichEditTaggedTextTest, HostileTextIsReadInOnePass)
{
    std::wstring unclosed;
    for (int i = 0; i < 200000; ++i)
        unclosed += L"<a {b ";
    EXPECT_EQ(ParseTaggedText(unclosed).text, unclosed);

    std::wstring deep;
    for (int i = 0; i < 200000; ++i)
        deep += L"{b}{c #FF0000}x";
    const TaggedText parsed = ParseTaggedText(deep);
    EXPECT_EQ(parsed.text, std::wstring(200000, L'x'));
    ASSERT_EQ(parsed.runs.size(), 1u);
    EXPECT_EQ(parsed.runs[0].format, Colored(0xFFFF0000, true));

    std::wstring alternating;
    for (int i = 0; i < 100000; ++i)
        alternating += L"{b}x{/b}y";
    EXPECT_EQ(ParseTaggedText(alternating).runs.size(), 200000u);
}

TEST(RichEditTaggedTextTest, RunsFollowReplacementsAndKeepTheirNeighbours)
{
    TextRuns runs;
    runs.Assign({{kPlain, 2}, {kBold, 2}, {kPlain, 2}}, 6); // ab CD ef
    runs.Replace(3, 3, {{kBold, 1}});                       // ab CXD ef
    EXPECT_EQ(runs.Runs(), (std::vector<TextRun>{{kPlain, 2}, {kBold, 3}, {kPlain, 2}}));
    runs.Replace(1, 6, {}); // across all three: the neighbours stay as they were
    EXPECT_EQ(runs.Runs(), (std::vector<TextRun>{{kPlain, 2}}));
    EXPECT_EQ(runs.Length(), 2u);

    runs.Assign({{kPlain, 2}, {kBold, 2}}, 4);
    runs.Apply(1, 3, [](RunFormat& format) { format.color = 0xFF0000FF; });
    EXPECT_EQ(
        runs.Runs(),
        (std::vector<TextRun>{
            {kPlain, 1}, {Colored(0xFF0000FF), 1}, {Colored(0xFF0000FF, true), 1}, {kBold, 1}}));
    EXPECT_EQ(runs.Slice(1, 3),
              (std::vector<TextRun>{{Colored(0xFF0000FF), 1}, {Colored(0xFF0000FF, true), 1}}));
    // All of it gone: what typing takes next is the format of what was first.
    runs.Replace(0, 4, {});
    EXPECT_EQ(runs.Length(), 0u);
    EXPECT_EQ(runs.FormatOf(0), kPlain);
    runs.Assign({{kBold, 3}}, 3);
    runs.Replace(0, 3, {});
    EXPECT_EQ(runs.FormatOf(0), kBold);

    // Characters picked out of a text take their own runs' formats.
    EXPECT_EQ(TextRuns::Pick({{kPlain, 2}, {kBold, 2}, {kPlain, 2}}, {0, 3, 4, 5}),
              (std::vector<TextRun>{{kPlain, 1}, {kBold, 1}, {kPlain, 2}}));
}

} // namespace
