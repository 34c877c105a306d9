/*
 * Tests the image decoder: format sniffing, size reading from headers, decoding to premultiplied
 * BGRA, and refusal of damaged, oversized, slow or foreign input. A shared table of 16 x 16
 * four-colour fixtures, one per stored variant of JPEG, PNG, GIF and BMP, drives the per-format,
 * limit and deadline tests. Small PNGs and BMPs are also built in memory with stb_image_write.
 * Pixels are compared as 32-bit values within a per-channel tolerance. One test goes through
 * ImageLoader and real files to show that content, not the file extension, chooses the decoder.
 */
#include "uikit/resources/ImageDecoder.h"
#include "support/TestSupport.h"
#include "uikit/resources/ImageLoader.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

using namespace uikit;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// The picture fixtures sit beside the GIF ones (tests/fixtures/images/).
Bytes Fixture(const std::string& name)
{
    // Reads the whole fixture file through the test support's wide-path reader and returns its
    // bytes.
    return ToBytes(test::ReadFile(test::Wide(TOVANEL_IMAGE_FIXTURE_DIR "/" + name)));
}

// Write callback for stb_image_write. `context` is the Bytes vector handed to the write call, and
// each call appends its `size` bytes to it, so an image written in several chunks ends up
// contiguous.
void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<std::uint8_t*>(data),
                static_cast<std::uint8_t*>(data) + size);
}

// Encodes tightly packed RGBA rows, `width * 4` bytes each, as a PNG. A failed write is recorded
// as a test failure, and whatever bytes were written are still returned.
Bytes Png(int width, int height, const std::uint8_t* rgba)
{
    Bytes png;
    EXPECT_TRUE(stbi_write_png_to_func(&AppendBytes, &png, width, height, 4, rgba, width * 4));
    return png;
}

// Reads the 4 bytes at `(y * width + x) * 4`. For (12, 3) in a 16-wide image that is byte 240. On
// a little-endian host, B,G,R,A bytes read as 0xAARRGGBB, the form the colour constants below are
// written in.
std::uint32_t PixelOf(const DecodedImage& image, int x, int y)
{
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4,
                4);
    return pixel;
}

// Compares all four 8-bit channels independently. For example, 0xFFF30000 against kRed differs by
// 12 in red and passes at tolerance 12, while 0xFFF20000 fails.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int difference =
            static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (difference > tolerance || difference < -tolerance)
            return false;
    }
    return true;
}

// Straight (not premultiplied) ARGB. The tests run each through PremultiplyColor before comparing,
// so kHalfWhite is expected with its colour channels scaled by its 0x80 alpha.
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kHalfWhite = 0x80FFFFFF;

// A 16 x 16 picture of four colours, one a quadrant, in one of the ways the decoders read.
struct FormatCase {
    std::string name;
    Bytes bytes;
    ImageFormat format;
    std::array<std::uint32_t, 4>
        quadrants; // straight ARGB: top left, top right, bottom left, right
    int tolerance; // per channel: JPEG is lossy
};

// The 8-bit BMP stored top row first: rows reversed, height negative.
Bytes TopDown(const Bytes& bmp)
{
    Bytes out = bmp;
    // Bytes 10 and 11 hold the low 16 bits of the BMP pixel-data offset. A row of 16 one-byte
    // palette indices is already a multiple of 4, so the stride has no padding.
    const std::size_t offset = out[10] | (out[11] << 8);
    const std::size_t stride = 16;
    for (std::size_t row = 0; row < 16; ++row)
        std::memcpy(out.data() + offset + row * stride, bmp.data() + offset + (15 - row) * stride,
                    stride);
    // The height field sits at byte 22 (14-byte file header, 4-byte header size, 4-byte width). It
    // is written in host byte order, and a negative value there marks top-down rows.
    const std::int32_t height = -16;
    std::memcpy(out.data() + 22, &height, 4);
    return out;
}

// A JPEG case gets a per-channel tolerance, 12 for colour and 8 for greyscale; every lossless case
// must match exactly. The 1-bit BMP has its own two-colour quadrant pattern.
std::vector<FormatCase> FormatCases()
{
    const std::array<std::uint32_t, 4> opaque = {kRed, kGreen, kBlue, kWhite};
    const std::array<std::uint32_t, 4> translucent = {kRed, kGreen, kBlue, kHalfWhite};
    const std::array<std::uint32_t, 4> grey = {0xFF363636, 0xFFB6B6B6, 0xFF121212, kWhite};
    return {
        {"baseline JPEG", Fixture("quadrants.jpg"), ImageFormat::Jpeg, opaque, 12},
        {"progressive JPEG", Fixture("quadrants-progressive.jpg"), ImageFormat::Jpeg, opaque, 12},
        {"greyscale JPEG", Fixture("quadrants-gray.jpg"), ImageFormat::Jpeg, grey, 8},
        {"Adobe CMYK JPEG", Fixture("quadrants-cmyk.jpg"), ImageFormat::Jpeg, opaque, 12},
        {"interlaced RGBA PNG", Fixture("quadrants-interlaced.png"), ImageFormat::Png, translucent,
         0},
        {"2-bit palette PNG with tRNS", Fixture("quadrants-palette.png"), ImageFormat::Png,
         translucent, 0},
        {"16-bit RGB PNG", Fixture("quadrants-16bit.png"), ImageFormat::Png, opaque, 0},
        {"GIF", Fixture("quadrants.gif"), ImageFormat::Gif, opaque, 0},
        {"interlaced GIF", Fixture("quadrants-interlaced.gif"), ImageFormat::Gif, opaque, 0},
        {"V5 BMP, 32-bit masks with alpha", Fixture("quadrants-argb.bmp"), ImageFormat::Bmp,
         translucent, 0},
        {"4-bit BMP", Fixture("quadrants-4bit.bmp"), ImageFormat::Bmp, opaque, 0},
        {"8-bit BMP", Fixture("quadrants-8bit.bmp"), ImageFormat::Bmp, opaque, 0},
        {"8-bit BMP, top-down", TopDown(Fixture("quadrants-8bit.bmp")), ImageFormat::Bmp, opaque,
         0},
        {"1-bit BMP",
         Fixture("quadrants-1bit.bmp"),
         ImageFormat::Bmp,
         {kWhite, kBlack, kBlack, kWhite},
         0},
    };
}

TEST(ImageDecoderTest, PixelsArePremultipliedBgraAndTheMaskBecomesTransparent)
{
    // 3x1 RGBA: opaque red, half-transparent green, opaque magenta (the mask).
    const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 200, 0, 128, 255, 0, 255, 255};
    const Bytes png = Png(3, 1, rgba);
    const auto image = DecodeImage(png.data(), png.size(), 0xFFFF00FF);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 1);
    EXPECT_TRUE(image->hasAlpha);
    // Bytes are B,G,R,A. Red gives 0,0,255,255. Green 200 at alpha 128 premultiplies to
    // 200*128/255 = 100 in integer arithmetic. Magenta equals the 0xFFFF00FF mask passed to
    // DecodeImage, so it becomes all zero, and that transparency is why hasAlpha is true.
    const std::vector<std::uint8_t> expected = {0, 0,   255, 255, 0, 200 * 128 / 255,
                                                0, 128, 0,   0,   0, 0};
    EXPECT_EQ(image->pixels, expected);

    Bytes bmp;
    const std::uint8_t rgb[] = {10, 20, 30, 40, 50, 60};
    // Three components and no alpha channel, so the decoder must report hasAlpha false and fill
    // alpha with 255. RGB 10,20,30 is expected as BGRA 30,20,10,255.
    ASSERT_TRUE(stbi_write_bmp_to_func(&AppendBytes, &bmp, 2, 1, 3, rgb));
    const auto opaque = DecodeImage(bmp.data(), bmp.size());
    ASSERT_TRUE(opaque);
    EXPECT_FALSE(opaque->hasAlpha);
    EXPECT_EQ(opaque->pixels, (std::vector<std::uint8_t>{30, 20, 10, 255, 60, 50, 40, 255}));
}

TEST(ImageDecoderTest, EveryFormatDecodesToItsColoursWhateverWayItIsStored)
{
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.name);
        // Each case must agree three ways: the sniffed format, the header-only size reader, and
        // the full decode.
        EXPECT_EQ(SniffImageFormat(c.bytes.data(), c.bytes.size()), c.format);
        const auto size = ReadImageSize(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(size);
        EXPECT_EQ(size->format, c.format);
        EXPECT_EQ(size->width, 16);
        EXPECT_EQ(size->height, 16);

        const auto image = DecodeImage(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, 16);
        ASSERT_EQ(image->height, 16);
        // One sample point near the middle of each 8 x 8 quadrant, away from the borders where
        // lossy JPEG blurs neighbouring colours.
        const int at[4][2] = {{3, 3}, {12, 3}, {3, 12}, {12, 12}};
        bool translucent = false;
        for (int q = 0; q < 4; ++q) {
            const std::uint32_t expected = PremultiplyColor(c.quadrants[q]);
            const std::uint32_t actual = PixelOf(*image, at[q][0], at[q][1]);
            EXPECT_TRUE(Near(actual, expected, c.tolerance))
                << "quadrant " << q << ": " << std::hex << actual << " for " << expected;
            // hasAlpha must be true exactly when some quadrant's straight alpha is below 255. That
            // is the translucent cases only, so opaque decodes must not claim alpha.
            translucent = translucent || (c.quadrants[q] >> 24) != 255;
        }
        EXPECT_EQ(image->hasAlpha, translucent);
    }
}

TEST(ImageDecoderTest, TheContentDecidesTheFormatNotTheName)
{
    // Through the loader, from real files: a PNG called .jpg loads; a Radiance HDR picture called
    // .png, which an earlier decoder looped on forever, does not.
    const test::TempDir folder;
    const Bytes png = Fixture("quadrants-interlaced.png");
    test::WriteFile(folder / L"picture.jpg",
                    {reinterpret_cast<const char*>(png.data()), png.size()});
    // The PNG bytes saved under a .jpg name must still load, at the fixture's 16-pixel width.
    const auto loaded = ImageLoader::Load(folder / L"picture.jpg", L"", 0);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->width, 16);
    const std::string hdr = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n\x02\x02\x80\x7F"
                            "\x01\x02";
    test::WriteFile(folder / L"0.png", hdr);
    EXPECT_FALSE(ImageLoader::Load(folder / L"0.png", L"", 0));

    // Other formats, and headers of ours too damaged to give a size.
    const Bytes jpeg = Fixture("quadrants.jpg");
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each of these must be refused both by the header-only size reader and by the full decoder.
    const Case refused[] = {
        {"HDR", hdr},
        // 4 channels (the last alpha), 1x1, 8 bits, RGB, raw.
        {"PSD", std::string("8BPS\0\1\0\0\0\0\0\0\0\4\0\0\0\1\0\0\0\1\0\x08\0\3"
                            "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x10\x20\x30\x01",
                            44)},
        {"TGA", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x20\x08\x10\x20\x30\x01", 22)},
        {"PNM", "P6\n1 1\n255\n\xff\x01\x01"},
        {"PNG cut in its header", std::string(reinterpret_cast<const char*>(png.data()), 20)},
        {"JPEG without a frame header", "\xFF\xD8\xFF\xD9"},
        {"GIF of no size", std::string("GIF89a\0\0\0\0\0\0\0;", 14)},
        {"BMP with the old core header",
         std::string("BM\0\0\0\0\0\0\0\0\x1A\0\0\0\x0C\0\0\0\1\0\1\0\1\0\x18\0", 26)},
        {"empty", ""},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = ToBytes(c.bytes);
        EXPECT_FALSE(ReadImageSize(bytes.data(), bytes.size()));
        EXPECT_FALSE(DecodeImage(bytes.data(), bytes.size()));
    }
    // The HDR text sniffs as Unknown, while the real JPEG fixture is recognised, so the refusal
    // above is not a side effect of sniffing failing on everything.
    EXPECT_EQ(SniffImageFormat(ToBytes(hdr).data(), hdr.size()), ImageFormat::Unknown);
    EXPECT_EQ(SniffImageFormat(jpeg.data(), jpeg.size()), ImageFormat::Jpeg);
}

TEST(ImageDecoderTest, DamagedAndHugeImagesGiveNothing)
{
    const std::uint8_t rgba[16 * 16 * 4] = {};
    const Bytes png = Png(16, 16, rgba);
    // Half of a valid PNG, zero length with a valid pointer, a null pointer with a non-zero
    // length, and eight bytes of no known format all give nothing.
    EXPECT_FALSE(DecodeImage(png.data(), png.size() / 2)) << "truncated";
    EXPECT_FALSE(DecodeImage(png.data(), 0));
    EXPECT_FALSE(DecodeImage(nullptr, 10));
    const std::uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(DecodeImage(garbage, sizeof garbage));

    // A PNG header claiming 100000 x 100000 pixels: its size is read, and it is refused at once,
    // even by a caller who asks for more than the decoders' caps.
    Bytes huge(png.begin(), png.begin() + 33);
    const std::uint8_t dimensions[] = {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0};
    std::copy(std::begin(dimensions), std::end(dimensions), huge.begin() + 16);
    const auto size = ReadImageSize(huge.data(), huge.size());
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 100000);
    DecodeLimits generous;
    generous.maxDimension = 1 << 20;
    // Every 64-bit pixel count fits under this maxPixels and 1 << 20 = 1048576 per side covers
    // 100000, yet the decode is still expected to fail.
    generous.maxPixels = ~std::uint64_t{0};
    // The clock bounds both refusals together at 100 ms, so a refusal that only came after trying
    // to allocate or decode the pixels would fail the test.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(DecodeImage(huge.data(), huge.size()));
    EXPECT_FALSE(DecodeImage(huge.data(), huge.size(), 0, generous));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));

    // A JPEG whose Huffman table declares 4080 codes in its count bytes (an earlier decoder wrote
    // past its table on it): it reaches the decoder, which refuses it.
    Bytes jpeg = Fixture("quadrants.jpg");
    const std::uint8_t huffmanTable[] = {0xFF, 0xC4};
    const auto table =
        std::search(jpeg.begin(), jpeg.end(), std::begin(huffmanTable), std::end(huffmanTable));
    ASSERT_NE(table, jpeg.end());
    // After the FF C4 marker come a 2-byte length and a 1-byte class/id, so bytes +5 to +20 are
    // the 16 code counts. Setting all of them to 255 declares 16 * 255 = 4080 codes.
    std::fill(table + 5, table + 21, 0xFF);
    // The size reader still succeeds because the frame header is untouched, which shows the
    // damaged table gets past the header check and is refused by the decoder itself.
    ASSERT_TRUE(ReadImageSize(jpeg.data(), jpeg.size()));
    EXPECT_FALSE(DecodeImage(jpeg.data(), jpeg.size()));
}

TEST(ImageDecoderTest, LimitsRefuseAPictureFromItsHeader)
{
    std::vector<std::uint8_t> rgba(std::size_t{32} * 32 * 4, 0xFF);
    const Bytes png = Png(32, 32, rgba.data());
    DecodeLimits sixteen;
    sixteen.maxDimension = 16;
    // A 32 x 32 picture exceeds a 16-pixel side limit and is refused, while the default limits
    // accept it.
    EXPECT_FALSE(DecodeImage(png.data(), png.size(), 0, sixteen));
    EXPECT_TRUE(DecodeImage(png.data(), png.size()));

    // Every format, on each side of both limits.
    struct Limit {
        int maxDimension;
        std::uint64_t maxPixels;
        bool decodes;
    };
    // A 16 x 16 fixture has 256 pixels. {16, 256} decodes, so both limits are inclusive; a side
    // limit of 15 or a pixel limit of 255 each refuse by one.
    const Limit limits[] = {{16, 256, true}, {15, 256, false}, {16, 255, false}};
    for (const FormatCase& c : FormatCases()) {
        for (const Limit& limit : limits) {
            SCOPED_TRACE(c.name + " within " + std::to_string(limit.maxDimension) + ", " +
                         std::to_string(limit.maxPixels));
            DecodeLimits within;
            within.maxDimension = limit.maxDimension;
            within.maxPixels = limit.maxPixels;
            EXPECT_EQ(DecodeImage(c.bytes.data(), c.bytes.size(), 0, within).has_value(),
                      limit.decodes);
        }
    }
}

TEST(ImageDecoderTest, APassedDeadlineGivesNothing)
{
    DecodeLimits late;
    // A deadline already 1 ms in the past must stop every format, and stop DecodeGifFrames too. A
    // deadline a minute ahead lets the same GIF decode.
    late.deadline = std::chrono::steady_clock::now() - std::chrono::milliseconds(1);
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DecodeImage(c.bytes.data(), c.bytes.size(), 0, late));
    }
    const Bytes gif = Fixture("quadrants.gif");
    EXPECT_FALSE(DecodeGifFrames(gif.data(), gif.size(), 10, 1 << 20, late));
    DecodeLimits early;
    early.deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    EXPECT_TRUE(DecodeGifFrames(gif.data(), gif.size(), 10, 1 << 20, early));
}

TEST(ImageDecoderTest, AProgressiveJpegOfTooManyScansIsRefused)
{
    // Its last scan repeated: the decoder warns of the bogus progression and goes on, so only the
    // number of scans (each a pass over the picture) stops it.
    const Bytes progressive = Fixture("quadrants-progressive.jpg");
    const std::uint8_t startOfScan[] = {0xFF, 0xDA};
    // The search stops two bytes before the end, leaving out the final two bytes the lambda treats
    // as the FF D9 end marker, and finds the last FF DA start-of-scan.
    const auto last = std::find_end(progressive.begin(), progressive.end() - 2,
                                    std::begin(startOfScan), std::end(startOfScan));
    ASSERT_NE(last, progressive.end() - 2);
    auto repeated = [&](int times) {
        // Copies the file without its final two bytes, appends the last scan (from its FF DA up to
        // those bytes) `times` more times, then restores FF D9.
        Bytes out(progressive.begin(), progressive.end() - 2);
        for (int i = 0; i < times; ++i)
            out.insert(out.end(), last, progressive.end() - 2);
        out.insert(out.end(), {0xFF, 0xD9});
        return out;
    };
    // Ten extra scans still decode and 200 are refused, so the scan cap lies somewhere between
    // those totals.
    const Bytes some = repeated(10);
    EXPECT_TRUE(DecodeImage(some.data(), some.size()));
    const Bytes many = repeated(200);
    EXPECT_FALSE(DecodeImage(many.data(), many.size()));
}

} // namespace
