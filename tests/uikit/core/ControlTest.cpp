#include "uikit/core/Control.h"
#include "support/RenderCheck.h"
#include "support/TestSupport.h"
#include "uikit/core/PaintManager.h"
#include "uikit/core/UiContext.h"
#include "uikit/layout/Container.h"
#include "uikit/resources/ResourceLocation.h"

#include <gtest/gtest.h>

using namespace uikit;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;

class ControlTest : public ::testing::Test {
protected:
    ControlTest() { ResourceLocation::SetResourcePath(m_Dir.Path()); }
    void Build(const std::wstring& markup, Size size)
    {
        m_Size = size;
        ASSERT_TRUE(test::AttachMarkup(m_Manager, markup));
        Paint();
    }
    void Paint() { m_Manager.Render(m_Size, {0, 0, m_Size.cx, m_Size.cy}); }
    Control& Get(const wchar_t* name)
    {
        Control* control = m_Manager.FindControl(name);
        EXPECT_NE(control, nullptr) << test::Utf8(name);
        return *control;
    }
    static Size FixedSize(const Control& control)
    {
        return {control.GetFixedWidth(), control.GetFixedHeight()};
    }
    std::uint32_t Pixel(int x, int y)
    {
        return test::StraightPixel(*m_Manager.GetOffscreen(), x, y);
    }

    test::TempDir m_Dir;
    UiContext m_Context;
    PaintManager m_Manager;
    Size m_Size;
};

TEST_F(ControlTest, AFloatingControlTakesItsPicturesSizeWhateverCameFirst)
{
    test::WriteFile(m_Dir / L"red.png", test::MakePng(12, 7, [](int, int) { return kRed; }));
    // Five states side by side, each 10 by 9.
    test::WriteFile(m_Dir / L"five.png", test::MakePng(50, 9, [](int, int) { return kBlue; }));
    // Each control floats alone in a row of 20.
    const wchar_t* rows[] = {
        L"<Control name=\"floatFirst\" float=\"true\" bkimage=\"red.png\"/>",
        L"<Control name=\"imageFirst\" bkimage=\"red.png\" float=\"true\"/>",
        L"<Control name=\"percent\" bkimage=\"red.png\" float=\"0,0,0,0\"/>",
        L"<Control name=\"sized\" bkimage=\"red.png\" width=\"3\" float=\"true\"/>",
        L"<Button name=\"fiveFirst\" fivestatusimage=\"five.png\" float=\"true\"/>",
        L"<Button name=\"buttonFloatFirst\" float=\"true\" fivestatusimage=\"five.png\"/>",
        L"<Control name=\"notFloating\" bkimage=\"red.png\"/>",
    };
    std::wstring markup = L"<Window><VerticalLayout bkcolor=\"#FFFFFFFF\">";
    for (const wchar_t* row : rows)
        markup += std::wstring(L"<Container height=\"20\">") + row + L"</Container>";
    Build(markup + L"</VerticalLayout></Window>", {100, 200});

    const struct {
        const wchar_t* name;
        Size size;
    } expected[] = {
        {L"floatFirst", {12, 7}}, {L"imageFirst", {12, 7}}, {L"percent", {12, 7}},
        {L"sized", {3, 0}},       {L"fiveFirst", {10, 9}},  {L"buttonFloatFirst", {10, 9}},
        {L"notFloating", {0, 0}},
    };
    for (const auto& e : expected)
        EXPECT_EQ(FixedSize(Get(e.name)), e.size) << test::Utf8(e.name);
    // What is painted: the picture at its size, the button's state at a fifth of its picture.
    EXPECT_EQ(Pixel(11, 26), kRed);
    EXPECT_EQ(Pixel(12, 26), kWhite);
    EXPECT_EQ(Pixel(11, 27), kWhite);
    EXPECT_EQ(Pixel(9, 88), kBlue);
    EXPECT_EQ(Pixel(10, 88), kWhite);

    // Made in code before it has a window: sized when it joins one.
    auto made = std::make_unique<Control>();
    made->SetBkImage(L"red.png");
    made->SetFloat(true);
    Control* added = made.get();
    ASSERT_TRUE(static_cast<Container*>(Get(L"sized").GetParent())->Add(std::move(made)));
    EXPECT_EQ(FixedSize(*added), (Size{12, 7}));
    test::DumpIfFailed(*m_Manager.GetOffscreen(), "floating");
}

TEST_F(ControlTest, SidesOfDifferentWidthsAreDrawnInTheBorderStyle)
{
    // Borders 4 wide left and right, 1 wide top and bottom, around white columns 40 by 96.
    const struct {
        int style;
        double drawn; // of the left side's length; dashes leave gaps
    } cases[] = {{0, 1.0}, {1, 0.75}, {2, 0.5}, {5, 0.0}};
    std::wstring markup = L"<Window><HorizontalLayout bkcolor=\"#FFFFFFFF\">";
    for (const auto& c : cases)
        markup += L"<Control width=\"40\" bordersize=\"4,1,4,1\" bordercolor=\"#FF0000FF\" "
                  L"borderstyle=\"" +
                  std::to_wstring(c.style) + L"\"/>";
    Build(markup + L"</HorizontalLayout></Window>", {160, 96});
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "style " << cases[i].style);
        const int left = i * 40;
        // Between the top and bottom sides, whose dashes cross the corners.
        int drawn = 0;
        for (int y = 1; y < 95; ++y) {
            const std::uint32_t band = Pixel(left + 1, y);
            EXPECT_TRUE(band == kBlue || band == kWhite) << y;
            drawn += band == kBlue;
            // The band is exactly the side's width, on both sides.
            EXPECT_EQ(Pixel(left, y), band) << y;
            EXPECT_EQ(Pixel(left + 3, y), band) << y;
            EXPECT_EQ(Pixel(left + 36, y), band) << y;
            EXPECT_EQ(Pixel(left + 39, y), band) << y;
            EXPECT_EQ(Pixel(left + 4, y), kWhite) << y;
            EXPECT_EQ(Pixel(left + 35, y), kWhite) << y;
        }
        EXPECT_NEAR(drawn / 94.0, cases[i].drawn, 0.1);
        // The top and bottom sides, one pixel each.
        bool top = false;
        bool bottom = false;
        for (int x = left + 5; x < left + 35; ++x) {
            top = top || Pixel(x, 0) == kBlue;
            bottom = bottom || Pixel(x, 95) == kBlue;
        }
        EXPECT_EQ(top, cases[i].style != 5);
        EXPECT_EQ(bottom, cases[i].style != 5);
        EXPECT_EQ(Pixel(left + 20, 1), kWhite);
        EXPECT_EQ(Pixel(left + 20, 94), kWhite);
    }
    test::DumpIfFailed(*m_Manager.GetOffscreen(), "sides");
}

} // namespace
