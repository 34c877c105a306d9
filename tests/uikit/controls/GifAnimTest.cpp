#include "uikit/controls/GifAnim.h"
#include "support/RenderCheck.h"
#include "support/TestSupport.h"
#include "uikit/core/PaintManager.h"
#include "uikit/core/UiContext.h"
#include "uikit/resources/ImageDecoder.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace uikit;

namespace {

std::wstring Fixture(const wchar_t* name)
{
    return test::Wide(TOVANEL_GIF_FIXTURE_DIR) + L"/" + name;
}

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// A GIF of `frames` frames of width x height with a two-colour table, each frame one LZW code
// stream of a single clear-and-pixel (enough for the decoder; the frame's other pixels stay
// the background).
std::string MakeGif(int width, int height, int frames)
{
    std::string gif = "GIF89a";
    auto word = [&gif](int value) {
        gif.push_back(static_cast<char>(value & 0xFF));
        gif.push_back(static_cast<char>((value >> 8) & 0xFF));
    };
    word(width);
    word(height);
    gif += std::string("\x80\x00\x00", 3);             // a global table of two colours
    gif += std::string("\x00\x00\x00\xFF\xFF\xFF", 6); // black, white
    for (int i = 0; i < frames; ++i) {
        gif += std::string("\x21\xF9\x04\x00\x05\x00\x00\x00", 8); // 50 ms
        gif += std::string("\x2C\x00\x00\x00\x00", 5);
        word(1);
        word(1);
        gif += std::string("\x00\x02\x02\x44\x01\x00", 6);
    }
    gif += "\x3B";
    return gif;
}

std::uint32_t PixelOf(const DecodedImage& image, int x, int y)
{
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4,
                4);
    return pixel;
}

TEST(GifDecoderTest, FramesAndDelaysComeOutWithinTheCaps)
{
    const std::string three = test::ReadFile(Fixture(L"three-frames.gif"));
    const auto animation =
        DecodeGifFrames(Bytes(three).data(), three.size(), 100, std::size_t{1} << 20);
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->width, 8);
    EXPECT_EQ(animation->height, 6);
    EXPECT_EQ(animation->delaysMs, (std::vector<int>{100, 200, 300}));
    ASSERT_EQ(animation->frames.size(), 3u);
    EXPECT_EQ(PixelOf(animation->frames[0], 3, 3), 0xFFFF0000u);
    EXPECT_EQ(PixelOf(animation->frames[1], 3, 3), 0xFF00FF00u);
    EXPECT_EQ(PixelOf(animation->frames[2], 3, 3), 0xFF0000FFu);

    struct Case {
        const char* name;
        std::string bytes;
        std::size_t maxFrames;
        std::size_t maxBytes;
        std::size_t frames;  // 0: nothing decodes
        bool atMost = false; // a file cut short gives what the decoder makes of it, no more
    };
    const Case cases[] = {
        {"one frame", test::ReadFile(Fixture(L"still.gif")), 100, 1 << 20, 1},
        {"10 000 frames, capped by count", MakeGif(4, 4, 10000), 1000, std::size_t{1} << 30, 1000},
        {"capped by bytes", MakeGif(4, 4, 50), 1000, 3 * 4 * 4 * 4, 3},
        {"20000 x 20000", MakeGif(20000, 20000, 1), 1000, std::size_t{1} << 30, 0},
        {"cut short", test::ReadFile(Fixture(L"truncated.gif")), 100, 1 << 20, 1, true},
        {"cut in its last frame", three.substr(0, three.size() - 20), 100, 1 << 20, 3, true},
        {"no GIF", "GIF87", 100, 1 << 20, 0},
        {"empty", "", 100, 1 << 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = Bytes(c.bytes);
        const auto decoded = DecodeGifFrames(bytes.data(), bytes.size(), c.maxFrames, c.maxBytes);
        const std::size_t frames = decoded ? decoded->frames.size() : 0u;
        if (c.atMost)
            EXPECT_LE(frames, c.frames);
        else
            EXPECT_EQ(frames, c.frames);
    }
}

class GifAnimTest : public ::testing::Test {
protected:
    void Build(const std::wstring& body)
    {
        ASSERT_TRUE(test::AttachMarkup(m_Manager, L"<Window><VerticalLayout>" + body +
                                                      L"</VerticalLayout></Window>"));
        Paint();
    }
    void Paint() { m_Manager.Render({40, 40}, {0, 0, 40, 40}); }
    GifAnim& Get(const wchar_t* name)
    {
        return *static_cast<GifAnim*>(m_Manager.FindControl(name));
    }
    void Tick(GifAnim& gif)
    {
        UiEvent event;
        event.type = kEventTimer;
        event.sender = &gif;
        event.wParam = GifAnim::kFrameTimer;
        gif.Event(event);
        Paint();
    }
    std::uint32_t Pixel(Point at)
    {
        return test::StraightPixel(*m_Manager.GetOffscreen(), at.x, at.y);
    }

    UiContext m_Context;
    PaintManager m_Manager;
};

TEST_F(GifAnimTest, FramesTakeTurnsEachForItsDelayAndTheControlTakesThePicturesSize)
{
    const std::wstring three = Fixture(L"three-frames.gif");
    Build(L"<GifAnim name=\"g\" bkimage=\"" + three +
          L"\"/>"
          L"<GifAnim name=\"same\" bkimage=\"file='" +
          three +
          L"'\" autoplay=\"false\"/>"
          L"<GifAnim name=\"still\" bkimage=\"" +
          Fixture(L"still.gif") +
          L"\"/>"
          L"<GifAnim name=\"missing\" bkimage=\"no-such.gif\" width=\"7\" height=\"7\"/>");
    GifAnim& gif = Get(L"g");
    EXPECT_EQ(gif.GetPos(), (Rect{0, 0, 8, 6})) << "autosize";
    EXPECT_TRUE(gif.IsPlaying());
    EXPECT_EQ(gif.FrameCount(), 3u);
    const Point inside{4, 3};
    const std::uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFF0000};
    const int delays[] = {100, 200, 300, 100};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gif.CurrentFrame(), static_cast<std::size_t>(i % 3));
        EXPECT_EQ(gif.CurrentDelayMs(), delays[i]);
        EXPECT_EQ(Pixel(inside), colours[i]);
        Tick(gif);
    }

    // The same file is decoded once for both controls; this one waits to be played.
    EXPECT_EQ(GifFrames::Load(three), GifFrames::Load(L"file='" + three + L"'"));
    GifAnim& same = Get(L"same");
    EXPECT_FALSE(same.IsPlaying());
    same.Play();
    Tick(same);
    EXPECT_EQ(same.CurrentFrame(), 1u);
    same.Stop();
    EXPECT_FALSE(same.IsPlaying());
    EXPECT_EQ(same.CurrentFrame(), 0u);

    // One frame is a still picture; a file that is not there shows nothing and breaks nothing.
    GifAnim& still = Get(L"still");
    EXPECT_EQ(still.FrameCount(), 1u);
    Tick(still);
    EXPECT_EQ(still.CurrentFrame(), 0u);
    EXPECT_EQ(Pixel({still.GetPos().left + 2, still.GetPos().top + 2}), 0xFFFFFF00u);
    GifAnim& missing = Get(L"missing");
    EXPECT_EQ(missing.FrameCount(), 0u);
    EXPECT_EQ(missing.GetPos().Width(), 7);
    Tick(missing);
}

} // namespace
