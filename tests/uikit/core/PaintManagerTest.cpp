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

// A layered window whose image is red, opaque but for a transparent hole (x and y in 4..7) and a
// half-transparent band (rows 16..19); its root paints green over the rows 0..9, hole included.
class LayeredWindowTest : public PaintManagerTest {
protected:
    void SetUp() override
    {
        PaintManagerTest::SetUp();
        test::WriteFile(m_Dir / L"shape.png", test::MakePng(20, 20, [](int x, int y) {
                            if (x >= 4 && x < 8 && y >= 4 && y < 8)
                                return 0x00000000u;
                            return y >= 16 ? 0x80FF0000u : 0xFFFF0000u;
                        }));
        ASSERT_TRUE(test::AttachMarkup(m_Manager, L"<Window><VerticalLayout>"
                                                  L"<Control height=\"10\" bkcolor=\"#FF00FF00\"/>"
                                                  L"</VerticalLayout></Window>"));
        // Window attributes are read for a native window only; this one has none.
        m_Manager.SetWindowAttribute(L"layeredimage", L"shape.png");
        ASSERT_TRUE(m_Manager.IsLayered());
    }

    void Render(Size size) { m_Manager.Render(size, {0, 0, size.cx, size.cy}); }

    struct Expected {
        int x;
        int y;
        std::uint32_t color; // straight
    };
    void Check(const std::vector<Expected>& pixels, const char* label)
    {
        for (const Expected& e : pixels) {
            const std::uint32_t got = test::StraightPixel(*m_Manager.GetOffscreen(), e.x, e.y);
            EXPECT_TRUE(test::ColorsNear(got, e.color, 2))
                << label << " at " << e.x << "," << e.y << ": " << std::hex << got;
        }
        test::DumpIfFailed(*m_Manager.GetOffscreen(), label);
    }

    PaintManager m_Manager;
};

TEST_F(LayeredWindowTest, TheImageAlphaShapesWhatTheControlsPaintAndTheOpacityScalesIt)
{
    Render({20, 20});
    Check({{5, 5, 0}, // the hole, under the green control
           {12, 5, 0xFF00FF00},
           {12, 12, 0xFFFF0000}, // the image where no control paints
           {12, 18, 0x80FF0000}},
          "shaped");

    m_Manager.SetLayeredOpacity(128);
    EXPECT_EQ(m_Manager.GetLayeredOpacity(), 128);
    Render({20, 20});
    Check({{5, 5, 0}, {12, 5, 0x8000FF00}, {12, 12, 0x80FF0000}, {12, 18, 0x40FF0000}}, "opacity");

    // Painting a part again multiplies it once: it looks as painting the whole does.
    m_Manager.Render({20, 20}, {10, 0, 20, 10});
    Check({{12, 5, 0x8000FF00}, {2, 5, 0x8000FF00}, {5, 5, 0}}, "repainted");
}

TEST_F(LayeredWindowTest, TheRootAndTheImageLieWithinTheInset)
{
    m_Manager.SetLayeredInset({4, 4, 4, 4});
    EXPECT_EQ(m_Manager.GetLayeredInset(), (Rect{4, 4, 4, 4}));
    Render({28, 28});
    EXPECT_EQ(m_Manager.GetRoot()->GetPos(), (Rect{4, 4, 24, 24}));
    Check({{1, 1, 0}, // outside the image
           {9, 9, 0}, // the hole, moved with the image
           {5, 5, 0xFF00FF00},
           {16, 16, 0xFFFF0000},
           {16, 22, 0x80FF0000},
           {26, 16, 0}},
          "inset");

    // Back to no inset: the root takes the whole window again.
    m_Manager.SetLayeredInset({});
    Render({28, 28});
    EXPECT_EQ(m_Manager.GetRoot()->GetPos(), (Rect{0, 0, 28, 28}));
}

} // namespace
