#include "uikit/resources/ImageDecoder.h"

#include <gtest/gtest.h>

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

void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    out->insert(out->end(), static_cast<std::uint8_t*>(data),
                static_cast<std::uint8_t*>(data) + size);
}

TEST(ImageDecoderTest, PixelsArePremultipliedBgraAndTheMaskBecomesTransparent)
{
    // 3x1 RGBA: opaque red, half-transparent green, opaque magenta (the mask).
    const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 200, 0, 128, 255, 0, 255, 255};
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(stbi_write_png_to_func(&AppendBytes, &png, 3, 1, 4, rgba, 12));
    const auto image = DecodeImage(png.data(), png.size(), 0xFFFF00FF);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 1);
    EXPECT_TRUE(image->hasAlpha);
    const std::vector<std::uint8_t> expected = {0, 0,   255, 255, 0, 200 * 128 / 255,
                                                0, 128, 0,   0,   0, 0};
    EXPECT_EQ(image->pixels, expected);

    std::vector<std::uint8_t> bmp;
    const std::uint8_t rgb[] = {10, 20, 30, 40, 50, 60};
    ASSERT_TRUE(stbi_write_bmp_to_func(&AppendBytes, &bmp, 2, 1, 3, rgb));
    const auto opaque = DecodeImage(bmp.data(), bmp.size());
    ASSERT_TRUE(opaque);
    EXPECT_FALSE(opaque->hasAlpha);
    EXPECT_EQ(opaque->pixels, (std::vector<std::uint8_t>{30, 20, 10, 255, 60, 50, 40, 255}));
}

TEST(ImageDecoderTest, DamagedAndHugeImagesGiveNothing)
{
    const std::uint8_t rgba[16 * 16 * 4] = {};
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(stbi_write_png_to_func(&AppendBytes, &png, 16, 16, 4, rgba, 64));
    EXPECT_FALSE(DecodeImage(png.data(), png.size() / 2)) << "truncated";
    EXPECT_FALSE(DecodeImage(png.data(), 0));
    EXPECT_FALSE(DecodeImage(nullptr, 10));
    const std::uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(DecodeImage(garbage, sizeof garbage));
    // A PNG header claiming 100000 x 100000 pixels.
    std::vector<std::uint8_t> huge(png.begin(), png.begin() + 33);
    const std::uint8_t dimensions[] = {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0};
    std::copy(std::begin(dimensions), std::end(dimensions), huge.begin() + 16);
    EXPECT_FALSE(DecodeImage(huge.data(), huge.size()));
}

} // namespace
