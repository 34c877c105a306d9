#include "uikit/core/PaintManager.h"

#include "support/RenderCheck.h"
#include "support/TestSupport.h"
#include "uikit/core/UiContext.h"
#include "uikit/resources/ResourceLocation.h"

#include <gtest/gtest.h>

using namespace uikit;

namespace {

class PaintManagerTest : public ::testing::Test {
protected:
    UiContext m_Context; // a fresh toolkit state for every test, gone with it
    void SetUp() override
    {
        ResourceLocation::SetResourcePath(m_Dir.Path());
        test::WriteFile(m_Dir / L"red.png",
                        test::MakePng(2, 2, [](int, int) { return 0xFFFF0000; }));
        test::WriteFile(m_Dir / L"blue.png",
                        test::MakePng(2, 2, [](int, int) { return 0xFF0000FF; }));
    }
    test::TempDir m_Dir;
};

TEST_F(PaintManagerTest, ImagesLiveInTheWindowTableOrTheSharedOne)
{
    PaintManager window;
    PaintManager other;
    EXPECT_FALSE(window.AddImage(L""));
    EXPECT_FALSE(window.AddImage(L"missing.png"));
    const auto own = window.AddImage(L"red.png");
    ASSERT_TRUE(own);
    EXPECT_EQ(window.GetImage(L"red.png"), own);
    EXPECT_FALSE(other.GetImage(L"red.png")) << "a window's table is its own";
    EXPECT_FALSE(window.GetImage(L"RED.png")) << "names match exactly";

    const auto shared = window.AddImage(L"blue.png", L"", 0, false, true);
    EXPECT_EQ(other.GetImage(L"blue.png"), shared);
    const auto sharedRed = other.AddImage(L"red.png", L"", 0, false, true);
    EXPECT_EQ(window.GetImage(L"red.png"), own) << "the window's table comes first";
    EXPECT_EQ(other.GetImage(L"red.png"), sharedRed);

    // An entry replaces one of the same name; whoever still draws the old one keeps it alive.
    const auto replaced = window.AddImage(L"red.png", L"", 0xFFFF0000);
    EXPECT_NE(replaced, own);
    EXPECT_EQ(window.GetImage(L"red.png"), replaced);
    EXPECT_EQ(own->width, 2);

    // GetImageEx adds what it does not find, into the window's table unless forced shared.
    PaintManager third;
    test::WriteFile(m_Dir / L"green.png", test::MakePng(1, 1, [](int, int) { return 0xFF00FF00; }));
    ASSERT_TRUE(third.GetImageEx(L"green.png"));
    EXPECT_FALSE(other.GetImage(L"green.png"));
    third.SetForceUseSharedRes(true);
    test::WriteFile(m_Dir / L"white.png", test::MakePng(1, 1, [](int, int) { return 0xFFFFFFFF; }));
    ASSERT_TRUE(third.GetImageEx(L"white.png"));
    EXPECT_TRUE(other.GetImage(L"white.png"));

    window.RemoveImage(L"red.png");
    EXPECT_EQ(window.GetImage(L"red.png"), sharedRed) << "the shared one shows through";
    window.RemoveAllImages(true);
    EXPECT_FALSE(other.GetImage(L"blue.png"));
}

TEST_F(PaintManagerTest, FontsAreFoundByIdOrDescriptionWithDefaultsBehind)
{
    PaintManager window;
    PaintManager other;
    const platform::Font* title = window.AddFont(1, L"Microsoft YaHei", 18, true, false, false);
    ASSERT_TRUE(title);
    EXPECT_EQ(window.GetFont(1), title);
    EXPECT_EQ(window.GetFont(L"Microsoft YaHei", 18, true, false, false), title);
    EXPECT_FALSE(window.GetFont(L"Microsoft YaHei", 18, false, false, false));
    EXPECT_EQ(window.GetFontInfo(title).size, 18);
    EXPECT_TRUE(window.GetFontInfo(1).bold);

    const platform::Font* fallback = window.GetFont(99);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback, window.GetDefaultFontInfo().font.get()) << "unknown ids get the default";
    EXPECT_EQ(other.GetFont(1), fallback) << "window fonts are the window's own";

    const platform::Font* shared = window.AddFont(2, L"Sans", 12, false, true, true, true);
    EXPECT_EQ(other.GetFont(2), shared);
    EXPECT_TRUE(other.GetFontInfo(2).underline);

    // Replacing an id; a face name keeps 31 characters.
    const std::wstring longFace(40, L'F');
    const platform::Font* replaced = window.AddFont(1, longFace, 14, false, false, false);
    EXPECT_EQ(window.GetFont(1), replaced);
    EXPECT_EQ(window.GetFontInfo(1).face, longFace.substr(0, 31));
    EXPECT_FALSE(window.AddFont(3, L"Sans", 0, false, false, false)) << "no zero-size font";

    window.SetDefaultFont(L"Sans", 20, false, false, false);
    EXPECT_EQ(window.GetFontInfo(99).size, 20);
    EXPECT_NE(other.GetFontInfo(99).size, 20) << "only this window's default changed";
    other.SetDefaultFont(L"Sans", 11, false, false, false, true);
    EXPECT_EQ(other.GetFontInfo(99).size, 11);
    EXPECT_EQ(window.GetFontInfo(99).size, 20);

    // Metrics are measured when asked for and grow with the size.
    const auto& small = window.GetFontInfo(2).Metrics();
    const auto& large = window.GetFontInfo(99).Metrics();
    EXPECT_GT(small.height, 0);
    EXPECT_GT(large.height, small.height);
    EXPECT_EQ(large.height, large.ascent + large.descent);
    EXPECT_GT(large.averageCharWidth, 0);
}

TEST_F(PaintManagerTest, LanguageTokensAreReplacedOnceAndNeverLoop)
{
    PaintManager::AddMultiLanguageString(1, L"Install");
    PaintManager::AddMultiLanguageString(2, L"[%{2}]");
    PaintManager::AddMultiLanguageString(3, L"%{1}");
    PaintManager::AddMultiLanguageString(4, L"\u5B89\u88C5");
    PaintManager::AddMultiLanguageString(1, L"Install now"); // replaces
    const struct {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"%{1}", L"Install now"},
        {L"<%{1}> and %{4}", L"<Install now> and \u5B89\u88C5"},
        {L"%{2}", L"[%{2}]"},
        {L"%{3}", L"%{1}"},
        {L"%{9}", L"%{9}"},
        {L"%{}", L"%{}"},
        {L"%{1", L"%{1"},
        {L"%{x}", L"%{x}"},
        {L"%%{1}%", L"%Install now%"},
        {L"100%", L"100%"},
        {L"%{99999999999999999999}", L"%{99999999999999999999}"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::Utf8(PaintManager::ReplaceLanguageTokens(c.text)), test::Utf8(c.expected))
            << test::Utf8(c.text);
}

TEST_F(PaintManagerTest, HslAdjustsOnlyImagesThatAskForIt)
{
    PaintManager window;
    const auto adjusted = window.AddImage(L"red.png", L"", 0, true);
    const auto plain = window.AddImage(L"blue.png");
    ASSERT_TRUE(adjusted && plain);
    PaintManager::SetHsl(true, 300, 100, 100); // hue +120: red turns green
    EXPECT_TRUE(test::ColorsNear(test::StraightPixel(*adjusted->bitmap, 0, 0), 0xFF00FF00, 2))
        << std::hex << test::StraightPixel(*adjusted->bitmap, 0, 0);
    EXPECT_EQ(test::StraightPixel(*plain->bitmap, 0, 0), 0xFF0000FFu);
    const auto later = window.AddImage(L"later", L"", 0, true);
    EXPECT_FALSE(later);
    test::WriteFile(m_Dir / L"later.png", test::MakePng(1, 1, [](int, int) { return 0xFFFF0000; }));
    const auto added = window.AddImage(L"later.png", L"", 0, true);
    ASSERT_TRUE(added);
    EXPECT_TRUE(test::ColorsNear(test::StraightPixel(*added->bitmap, 0, 0), 0xFF00FF00, 2))
        << "adjusted as it is added";
    PaintManager::SetHsl(false, 180, 100, 100);
    EXPECT_EQ(test::StraightPixel(*adjusted->bitmap, 0, 0), 0xFFFF0000u) << "restored";
}

} // namespace
