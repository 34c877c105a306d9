/*
 * Tests the parser that turns an image description into its fields. One call sets every key, and a
 * table checks the name and resource type picked for each form, the fade that stays at its default
 * of 255 whenever a pair is not taken, and how corner lists are capped or cut short. Two colour
 * parses check hex reading with and without trailing characters.
 */
#include "uikit/render/ImageDescription.h"

#include "uikit/attributes/AttributeParsers.h"

#include <gtest/gtest.h>

using namespace uikit;

namespace {

using Rect = ImageDescription::Rect;

TEST(ImageDescriptionTest, PairsSayWhatToDraw)
{
    // Every key appears once, single-quoted and separated by blanks; hasSource is set because a
    // source was given.
    const ImageDescription d = ParseImageDescription(
        L"file='res/btn.png' dest='1,2,30,40' source='0,0,80,30' corner='4,5,6,7' mask='#FFFF00FF' "
        L"fade='200' hole='true' xtiled='true' ytiled='false' hsl='true'");
    EXPECT_EQ(d.name, L"res/btn.png");
    EXPECT_EQ(d.dest, (Rect{1, 2, 30, 40}));
    EXPECT_EQ(d.source, (Rect{0, 0, 80, 30}));
    EXPECT_TRUE(d.hasSource);
    EXPECT_EQ(d.corner, (Rect{4, 5, 6, 7}));
    EXPECT_EQ(d.mask, 0xFFFF00FFu);
    EXPECT_EQ(d.fade, 200);
    EXPECT_TRUE(d.hole);
    EXPECT_TRUE(d.xTiled);
    EXPECT_FALSE(d.yTiled);
    EXPECT_TRUE(d.hsl);
}

TEST(ImageDescriptionTest, NamesColoursAndWhereParsingStops)
{
    struct Case {
        std::wstring text;
        std::wstring name;
        std::wstring type;
        std::uint8_t fade;
        Rect corner;
    };
    // Fade stays 255 when its pair is not taken: 300 leaves it at 255, and a glued or
    // double-quoted pair ends the parse. An unclosed quote drops its pair, but the corner read
    // before it is kept. In the last row, the overlong number is capped at 1<<24 and the list
    // stops at 'x', which leaves the last two values 0.
    const Case cases[] = {
        {L"bg.png", L"bg.png", L"", 255, {}},
        {L"", L"", L"", 255, {}},
        {L"res='145' restype='PNG'", L"145", L"PNG", 255, {}},
        {L"color='#FF102030'", L"#FF102030", L"*COLOR*", 255, {}},
        {L"  file = 'a.png'  fade='300'", L"a.png", L"", 255, {}},
        {L"file='a.png'fade='9'", L"a.png", L"", 255, {}}, // no blank: stops after a.png
        {L"file='a.png' fade=\"9\" corner='1,1,1,1'", L"a.png", L"", 255, {}}, // double quotes stop
        {L"file='a.png' scale9='2,2,2,2' fade='-5", L"a.png", L"", 255, {2, 2, 2, 2}},
        {L"file='a.png' fade='-5'", L"a.png", L"", 0, {}},
        {L"file='a.png' corner='1,99999999999,x,4'", L"a.png", L"", 255, {1, 1 << 24, 0, 0}},
    };
    for (const auto& c : cases) {
        const ImageDescription d = ParseImageDescription(c.text);
        EXPECT_EQ(d.name, c.name) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(d.resourceType, c.type);
        EXPECT_EQ(d.fade, c.fade);
        EXPECT_EQ(d.corner, c.corner);
    }
    EXPECT_EQ(ParseColor(L"#80FF0000"), 0x80FF0000u);
    // Reading stops at the first character that is not hex, so the trailing "zz" is ignored; no
    // leading '#' is needed.
    EXPECT_EQ(ParseColor(L"FF00FF00zz"), 0xFF00FF00u);
}

} // namespace
