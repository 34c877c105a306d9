// The drawing backend's own risks, the same on every system: carets and hit-testing worked out
// over mixed scripts and directions, the rounded clip's smooth edge, drawing at a scale factor.
#include "platform/Drawing.h"
#include "platform/TextLayout.h"
#include "support/RenderCheck.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace {

using platform::Rect;

std::unique_ptr<platform::Font> TestFont()
{
    return platform::Font::Create(L"DejaVu Sans", 16, 400, false, false);
}

platform::TextLayout::Options OneLine()
{
    platform::TextLayout::Options options;
    options.wrap = false;
    return options;
}

// Every caret position of a line: where the caret stands, and that a click there finds it
// again. Within a run of one direction the caret moves one way only.
TEST(TextCaretTest, CaretsAndHitsAgreeOverMixedScriptsAndDirections)
{
    const auto font = TestFont();
    ASSERT_NE(font, nullptr);
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring rightToLeft; // the part drawn right to left, if any
    };
    const Case cases[] = {
        {"Latin and Chinese", L"Tovanel \u5B89\u88C5\u5411\u5BFC 1.0", L""},
        {"a Hebrew word inside Latin", L"abc \u05E9\u05DC\u05D5\u05DD def",
         L"\u05E9\u05DC\u05D5\u05DD"},
        {"Arabic inside Latin", L"go \u0645\u0631\u062D\u0628\u0627 now",
         L"\u0645\u0631\u062D\u0628\u0627"},
        {"combining marks and an emoji outside the first plane", L"e\u0301a\U0001F600b\u0308c",
         L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring& text = c.text;
        const platform::TextLayout layout(*font, text, OneLine());
        const std::vector<std::size_t>& positions = layout.CursorPositions();
        EXPECT_EQ(positions, platform::CursorPositions(*font, text));
        ASSERT_GE(positions.size(), 2u);
        EXPECT_EQ(positions.front(), 0u);
        EXPECT_EQ(positions.back(), text.size());
        // No stop inside a cluster: before a mark, or between the halves of a surrogate pair.
        for (const std::size_t at : positions) {
            if (at == 0 || at == text.size())
                continue;
            EXPECT_NE(text[at], L'\u0301');
            EXPECT_NE(text[at], L'\u0308');
            EXPECT_FALSE(text[at] >= 0xDC00 && text[at] < 0xE000) << "inside a surrogate pair";
        }
        const std::size_t rtlFrom = c.rightToLeft.empty() ? text.size() : text.find(c.rightToLeft);
        const std::size_t rtlTo = rtlFrom + c.rightToLeft.size();
        const int middle = layout.CaretRect(0).top + layout.CaretRect(0).Height() / 2;
        for (std::size_t i = 0; i + 1 < positions.size(); ++i) {
            const std::size_t at = positions[i];
            const std::size_t next = positions[i + 1];
            const Rect caret = layout.CaretRect(at);
            const Rect nextCaret = layout.CaretRect(next);
            EXPECT_GE(caret.left, 0);
            EXPECT_LE(caret.left, layout.Width());
            const bool inside = at > rtlFrom && next < rtlTo; // both within the backwards run
            const bool ltr = at < rtlFrom && next <= rtlFrom;
            if (ltr || at >= rtlTo) {
                EXPECT_LT(caret.left, nextCaret.left) << "forwards at " << at;
                // A click just right of the caret (within the next character) finds it.
                EXPECT_EQ(layout.IndexAt(caret.left + 1, middle), at) << "at " << at;
                if (!c.rightToLeft.empty())
                    continue;
                EXPECT_EQ(platform::CaretX(*font, text, at), caret.left) << "at " << at;
                EXPECT_EQ(platform::CaretAt(*font, text, caret.left + 1), at) << "at " << at;
            } else if (inside) {
                EXPECT_GT(caret.left, nextCaret.left) << "backwards at " << at;
                EXPECT_EQ(layout.IndexAt(caret.left - 1, middle), at) << "at " << at;
            }
        }
        // The backwards run lies between what comes before and after it.
        if (!c.rightToLeft.empty()) {
            const std::vector<Rect> run = layout.SelectionRects(rtlFrom, rtlTo);
            ASSERT_EQ(run.size(), 1u);
            const std::vector<Rect> before = layout.SelectionRects(0, rtlFrom - 1);
            const std::vector<Rect> after = layout.SelectionRects(rtlTo + 1, text.size());
            ASSERT_EQ(before.size(), 1u);
            ASSERT_EQ(after.size(), 1u);
            EXPECT_LE(before[0].right, run[0].left + 1);
            EXPECT_LE(run[0].right, after[0].left + 1);
        }
        const std::vector<Rect> all = layout.SelectionRects(0, text.size());
        ASSERT_FALSE(all.empty());
        EXPECT_NEAR(all.front().left, 0, 1);
        EXPECT_NEAR(all.back().right, layout.Width(), 1);
        EXPECT_EQ(layout.IndexAt(-50, middle), 0u);
        EXPECT_EQ(layout.IndexAt(layout.Width() + 50, middle), text.size());
    }
}

TEST(TextCaretTest, WordsAreRunsOfLettersAndDigitsInAnyScript)
{
    const auto font = TestFont();
    ASSERT_NE(font, nullptr);
    struct Case {
        std::wstring text;
        std::vector<std::pair<std::size_t, std::size_t>> words;
    };
    const Case cases[] = {
        {L"one two  three", {{0, 3}, {4, 7}, {9, 14}}},
        {L"don't stop, 3.14 x_y",
         {{0, 3}, {4, 5}, {6, 10}, {12, 13}, {14, 16}, {17, 18}, {19, 20}}},
        {L"\u5B89\u88C5\u3001\u5411\u5BFC ok", {{0, 2}, {3, 5}, {6, 8}}},
        {L"(e\u0301t\u00E9)", {{1, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Utf8(c.text));
        const platform::TextLayout layout(*font, c.text, OneLine());
        std::vector<std::pair<std::size_t, std::size_t>> words;
        for (std::size_t at = 0; at < c.text.size(); ++at) {
            const auto word = layout.WordAt(at);
            if (word.first < word.second && (words.empty() || words.back() != word))
                words.push_back(word);
        }
        EXPECT_EQ(words, c.words);
        // Stepping by words stops at their ends going forwards and their starts going back.
        std::size_t at = 0;
        for (const auto& word : c.words) {
            at = layout.WordStep(at, true);
            EXPECT_EQ(at, word.second);
        }
        EXPECT_EQ(layout.WordStep(at, true), c.text.size());
        for (auto word = c.words.rbegin(); word != c.words.rend(); ++word) {
            at = layout.WordStep(at, false);
            EXPECT_EQ(at, word->first);
        }
    }
}

// A wrapped paragraph: lines break between words, each line's carets lie on it, and moving up
// and down keeps the column.
TEST(TextCaretTest, WrappedLinesHoldTheirCaretsAndMovesKeepTheColumn)
{
    const auto font = TestFont();
    ASSERT_NE(font, nullptr);
    platform::TextLayout::Options options;
    options.width = 120;
    const std::wstring text = L"the quick brown fox jumps over the lazy dog";
    const platform::TextLayout layout(*font, text, options);
    ASSERT_GE(layout.LineCount(), 3);
    EXPECT_LE(layout.Width(), 120);
    for (int line = 1; line < layout.LineCount(); ++line) {
        const std::size_t start = layout.LineStart(line);
        EXPECT_EQ(text[start - 1], L' ') << "line " << line << " starts after a space";
        const Rect caret = layout.CaretRect(start);
        EXPECT_EQ(caret.left, 0);
        EXPECT_GE(caret.top, layout.CaretRect(layout.LineStart(line - 1)).bottom - 1);
        // The end of the line before stays on it, before the space it broke at.
        const int above = layout.CaretRect(start - 1).top + 1;
        EXPECT_EQ(layout.IndexAt(500, above), start - 1);
    }
    const std::size_t from = text.find(L"quick") + 2;
    const auto down = layout.LineMove(from, layout.CaretRect(from).left, true);
    ASSERT_TRUE(down.has_value());
    EXPECT_NEAR(layout.CaretRect(*down).left, layout.CaretRect(from).left, 12);
    EXPECT_FALSE(layout.LineMove(0, 0, false).has_value());
    EXPECT_FALSE(layout.LineMove(text.size(), 0, true).has_value());
}

// ---- shapes ----

std::uint8_t Level(const platform::Bitmap& bitmap, int x, int y)
{
    return static_cast<std::uint8_t>(bitmap.PixelAt(x, y) & 0xFF);
}

// Black through a rounded clip onto white: every corner alike (mirrored, within what a
// rasteriser's curve approximation moves), the curve passing
// through grey pixels that darken towards the inside, at scale 1 and 2 the same shape.
TEST(RoundClipTest, CornersAreSmoothSymmetricAndScaleWithTheContext)
{
    struct Case {
        double scale;
        int ellipse;
    };
    for (const Case c : {Case{1.0, 16}, Case{2.0, 16}, Case{1.0, 31}, Case{1.5, 10}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " ellipse " << c.ellipse);
        const int logical = 40;
        const int side = static_cast<int>(logical * c.scale);
        auto bitmap = platform::Bitmap::Create(side, side);
        {
            platform::DrawContext dc(*bitmap, c.scale);
            dc.Fill({0, 0, logical, logical}, 0xFFFFFFFF);
            dc.PushRoundClip({0, 0, logical, logical}, c.ellipse, c.ellipse);
            dc.Fill({0, 0, logical, logical}, 0xFF000000);
            dc.PopClip();
        }
        int grey = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const std::uint8_t level = Level(*bitmap, x, y);
                ASSERT_NEAR(level, Level(*bitmap, side - 1 - x, y), 32) << x << "," << y;
                ASSERT_NEAR(level, Level(*bitmap, x, side - 1 - y), 32) << x << "," << y;
                ASSERT_NEAR(level, Level(*bitmap, y, x), 32) << x << "," << y;
                grey += level > 0 && level < 255 ? 1 : 0;
            }
        }
        const int radius = static_cast<int>(c.ellipse * c.scale / 2);
        EXPECT_GE(grey, 4 * radius / 2) << "the curve is drawn with partly covered pixels";
        EXPECT_EQ(Level(*bitmap, 0, 0), 255) << "the corner itself is outside";
        EXPECT_EQ(Level(*bitmap, side / 2, 0), 0) << "the straight edge is inside";
        // Along the diagonal the corner goes from outside to inside without stepping back.
        for (int i = 1; i < radius; ++i)
            EXPECT_LE(Level(*bitmap, i, i), Level(*bitmap, i - 1, i - 1)) << i;
        test::DumpIfFailed(*bitmap, "corners");
    }
}

// At a scale factor, logical coordinates cover scale times as many pixels: fills and lines on
// whole pixels stay sharp, a picture is stretched smoothly, text grows to match.
TEST(ScaledDrawingTest, ShapesPicturesAndTextGrowWithTheScale)
{
    auto source = platform::Bitmap::Create(2, 1);
    {
        platform::DrawContext dc(*source);
        dc.Clear({0, 0, 1, 1}, 0xFF000000);
        dc.Clear({1, 0, 2, 1}, 0xFFFFFFFF);
    }
    const auto font = TestFont();
    ASSERT_NE(font, nullptr);
    Rect ink[2];
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        const auto at = [scale](int logical) {
            return static_cast<int>(logical * scale);
        };
        auto bitmap = platform::Bitmap::Create(at(100), at(60));
        {
            platform::DrawContext dc(*bitmap, scale);
            dc.Clear({0, 0, 100, 60}, 0xFFFFFFFF);
            dc.Fill({10, 10, 20, 20}, 0xFF0000FF);
            dc.Line(30, 15, 50, 15, {1, 0xFFFF0000, platform::PenStyle::Solid});
            dc.Blend(*source, {0, 0, 2, 1}, {60, 10, 100, 20}, 255);
            Rect rect{0, 30, 100, 60};
            dc.Text(*font, L"Wg", rect, 0xFF000000, platform::kTextSingleLine);
        }
        EXPECT_EQ(test::StraightPixel(*bitmap, at(10), at(10)), 0xFF0000FFu);
        EXPECT_EQ(test::StraightPixel(*bitmap, at(20) - 1, at(20) - 1), 0xFF0000FFu);
        EXPECT_EQ(test::StraightPixel(*bitmap, at(20), at(20)), 0xFFFFFFFFu);
        // The line is as thick as the scale, on whole pixels.
        int red = 0;
        for (int y = at(13); y < at(18); ++y)
            red += test::StraightPixel(*bitmap, at(40), y) == 0xFFFF0000u ? 1 : 0;
        EXPECT_EQ(red, static_cast<int>(scale));
        // Smoothly from black to white across the stretched picture, never back.
        int previous = -1;
        int shades = 0;
        for (int x = at(60); x < at(100); ++x) {
            const int level = Level(*bitmap, x, at(15));
            EXPECT_GE(level, previous);
            shades += level != previous ? 1 : 0;
            previous = level;
        }
        EXPECT_GT(shades, 10);
        Rect box{bitmap->Width(), bitmap->Height(), 0, 0};
        for (int y = at(30); y < bitmap->Height(); ++y)
            for (int x = 0; x < bitmap->Width(); ++x)
                if (Level(*bitmap, x, y) < 128)
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
        ASSERT_FALSE(box.IsEmpty());
        ink[scale == 1.0 ? 0 : 1] = box;
        test::DumpIfFailed(*bitmap, scale == 1.0 ? "scale1" : "scale2");
    }
    EXPECT_NEAR(ink[1].Width(), 2 * ink[0].Width(), 3);
    EXPECT_NEAR(ink[1].Height(), 2 * ink[0].Height(), 3);
    EXPECT_NEAR(ink[1].top, 2 * ink[0].top, 3);
}

} // namespace
