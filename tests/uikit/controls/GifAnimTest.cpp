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

// A frame for EncodeGif: colour indices row by row, where it goes on the screen, and what its
// control extension says (none when `control` is false).
struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;
    bool control = true;
    int disposal = 0;
    int transparent = -1;
    int delayCs = 0;
    bool interlaced = false;
    std::vector<std::uint32_t> localColors{}; // 0xRRGGBB, at most 4; none: the screen's table
};

// A GIF of four-colour tables. The image data is LZW without compression: a clear code before
// every two indices, so that the code width stays at three bits.
std::string EncodeGif(int width, int height, const std::vector<std::uint32_t>& colors,
                      const std::vector<GifFrame>& frames)
{
    std::string gif = "GIF89a";
    auto byte = [&gif](int value) {
        gif.push_back(static_cast<char>(value & 0xFF));
    };
    auto word = [&byte](int value) {
        byte(value);
        byte(value >> 8);
    };
    auto table = [&byte](const std::vector<std::uint32_t>& entries) {
        for (std::size_t i = 0; i < 4; ++i) {
            const std::uint32_t rgb = i < entries.size() ? entries[i] : 0;
            byte(static_cast<int>(rgb >> 16));
            byte(static_cast<int>(rgb >> 8));
            byte(static_cast<int>(rgb));
        }
    };
    word(width);
    word(height);
    byte(0x81); // a global table of 4 colours
    byte(0);
    byte(0);
    table(colors);
    for (const GifFrame& frame : frames) {
        if (frame.control) {
            byte(0x21);
            byte(0xF9);
            byte(4);
            byte((frame.disposal << 2) | (frame.transparent >= 0 ? 1 : 0));
            word(frame.delayCs);
            byte(frame.transparent >= 0 ? frame.transparent : 0);
            byte(0);
        }
        byte(0x2C);
        word(frame.left);
        word(frame.top);
        word(frame.width);
        word(frame.height);
        byte((frame.localColors.empty() ? 0 : 0x81) | (frame.interlaced ? 0x40 : 0));
        if (!frame.localColors.empty())
            table(frame.localColors);
        std::vector<int> rows;
        for (const auto& [first, step] :
             frame.interlaced ? std::vector<std::pair<int, int>>{{0, 8}, {4, 8}, {2, 4}, {1, 2}}
                              : std::vector<std::pair<int, int>>{{0, 1}})
            for (int y = first; y < frame.height; y += step)
                rows.push_back(y);
        std::vector<int> codes;
        int sinceClear = 2;
        for (int y : rows) {
            for (int x = 0; x < frame.width; ++x) {
                if (sinceClear == 2) {
                    codes.push_back(4);
                    sinceClear = 0;
                }
                codes.push_back(frame.indices[static_cast<std::size_t>(y) * frame.width + x]);
                ++sinceClear;
            }
        }
        codes.push_back(5);
        std::string data;
        unsigned bits = 0;
        int count = 0;
        for (int code : codes) {
            bits |= static_cast<unsigned>(code) << count;
            count += 3;
            for (; count >= 8; count -= 8, bits >>= 8)
                data.push_back(static_cast<char>(bits & 0xFF));
        }
        if (count > 0)
            data.push_back(static_cast<char>(bits & 0xFF));
        byte(2); // the minimum code size
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::string block = data.substr(at, 255);
            byte(static_cast<int>(block.size()));
            gif += block;
        }
        byte(0);
    }
    byte(0x3B);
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

TEST(GifDecoderTest, FramesAreComposedThroughDisposalTransparencyAndClipping)
{
    // A 4x4 screen. Red all over (kept); a 2x2 green square at (1, 1) whose top-left pixel is the
    // transparent colour (then cleared); a yellow pixel at (0, 0) from a local table (then
    // restored to what was there); a 3x3 interlaced image at (2, 2) reaching past the screen,
    // its rows blue, green and red; an image of no pixels to be restored (nothing to restore);
    // a blue pixel at (3, 0).
    std::vector<GifFrame> frames(6);
    frames[0] = {0, 0, 4, 4, std::vector<std::uint8_t>(16, 1), true, 1, -1, 10};
    frames[1] = {1, 1, 2, 2, {0, 2, 2, 2}, true, 2, 0, 20};
    frames[2] = {0, 0, 1, 1, {1}, true, 3, -1, 5, false, {0xFFFFFF, 0xFFFF00}};
    frames[3] = {2, 2, 3, 3, {3, 3, 3, 2, 2, 2, 1, 1, 1}, false};
    frames[3].interlaced = true;
    frames[4] = {0, 0, 0, 0, {}, true, 3};
    frames[5] = {3, 0, 1, 1, {3}};
    const std::string gif = EncodeGif(4, 4, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, frames);
    const auto bytes = Bytes(gif);

    const auto animation = DecodeGifFrames(bytes.data(), bytes.size(), 100, 1 << 20);
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->delaysMs, (std::vector<int>{100, 200, 50, 0, 0, 0}));
    // Rows of each frame: R, G, B, Y the colours, "." transparent.
    const char* expected[6][4] = {
        {"RRRR", "RRRR", "RRRR", "RRRR"}, // kept
        {"RRRR", "RRGR", "RGGR", "RRRR"}, // the transparent corner shows the red below
        {"YRRR", "R..R", "R..R", "RRRR"}, // the square cleared to transparent
        {"RRRR", "R..R", "R.BB", "RRGG"}, // yellow restored; rows in interlaced order, cut
        {"RRRR", "R..R", "R.BB", "RRGG"}, // nothing to restore after an image of no pixels
        {"RRRB", "R..R", "R.BB", "RRGG"}, // the canvas goes on
    };
    auto colour = [](char name) -> std::uint32_t {
        switch (name) {
        case 'R':
            return 0xFFFF0000;
        case 'G':
            return 0xFF00FF00;
        case 'B':
            return 0xFF0000FF;
        case 'Y':
            return 0xFFFFFF00;
        default:
            return 0; // transparent
        }
    };
    ASSERT_EQ(animation->frames.size(), 6u);
    for (int frame = 0; frame < 6; ++frame) {
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                SCOPED_TRACE(testing::Message() << "frame " << frame << " at " << x << "," << y);
                EXPECT_EQ(PixelOf(animation->frames[frame], x, y), colour(expected[frame][y][x]));
            }
        }
    }
    EXPECT_FALSE(animation->frames[0].hasAlpha);
    EXPECT_TRUE(animation->frames[2].hasAlpha);

    // As a still picture, a GIF is its first frame.
    const auto still = DecodeImage(bytes.data(), bytes.size());
    ASSERT_TRUE(still);
    EXPECT_EQ(still->pixels, animation->frames[0].pixels);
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

TEST_F(GifAnimTest, AutoSizeFillsWhatTheMarkupLeftUnsizedWhateverTheOrder)
{
    const std::wstring three = L"bkimage=\"" + Fixture(L"three-frames.gif") + L"\"";
    struct Case {
        const wchar_t* name;
        std::wstring attributes;
        Size size;
    };
    const Case cases[] = {
        {L"plain", three, {8, 6}},
        {L"offAfter", three + L" autosize=\"false\"", {0, 0}},
        {L"offBefore", L"autosize=\"false\" " + three, {0, 0}},
        {L"sizedBefore", L"width=\"20\" height=\"10\" " + three, {20, 10}},
        {L"posBefore", L"pos=\"0,0,20,10\" " + three, {20, 10}},
        {L"widthAfter", three + L" width=\"20\"", {20, 6}},
    };
    std::wstring body;
    for (const Case& c : cases)
        body += L"<GifAnim name=\"" + std::wstring(c.name) + L"\" " + c.attributes + L"/>";
    Build(body);
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Utf8(c.name));
        const GifAnim& gif = Get(c.name);
        EXPECT_EQ(gif.FrameCount(), 3u);
        EXPECT_EQ((Size{gif.GetFixedWidth(), gif.GetFixedHeight()}), c.size);
    }

    // Turned on later it sizes at once; a size a GIF gave follows the next GIF, one of the
    // markup's stays.
    GifAnim& off = Get(L"offAfter");
    off.SetAutoSize(true);
    EXPECT_EQ((Size{off.GetFixedWidth(), off.GetFixedHeight()}), (Size{8, 6}));
    off.SetGif(Fixture(L"still.gif"));
    EXPECT_EQ((Size{off.GetFixedWidth(), off.GetFixedHeight()}), (Size{5, 4}));
    GifAnim& half = Get(L"widthAfter");
    half.SetGif(Fixture(L"still.gif"));
    EXPECT_EQ((Size{half.GetFixedWidth(), half.GetFixedHeight()}), (Size{20, 4}));
}

} // namespace
