/*
 * Lets render tests build PNG inputs from a pixel function, read bitmap pixels back as straight
 * colour and compare colours within a tolerance. CompareWithReference checks a bitmap against a
 * reference PNG under the source tree's tests folder, or rewrites that file when
 * TOVANEL_UPDATE_REFERENCES is "1". On Windows a picture in a "windows" subfolder overrides the
 * shared one. DumpIfFailed saves the actual image only once the current test has already failed.
 */
#include "support/RenderCheck.h"

#include "support/TestSupport.h"
#include "uikit/resources/ImageDecoder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

using namespace uikit;

namespace test {

namespace {

// Where a failing check writes the image it got: $TOVANEL_TEST_OUTPUT, else the build folder's
// "test-output" (never the source tree).
std::string OutputFolder()
{
    const char* folder = std::getenv("TOVANEL_TEST_OUTPUT");
    // An empty variable counts as unset, so the build-time folder is used.
    const std::string chosen = folder && *folder ? folder : TOVANEL_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(chosen);
    return chosen + "/";
}

} // namespace

std::string MakePng(int width, int height, const std::function<std::uint32_t(int, int)>& pixel)
{
    auto bitmap = platform::Bitmap::Create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The callback gives straight colour, but the bitmap stores premultiplied pixels, row
            // by row at 4 bytes each.
            const std::uint32_t premultiplied = PremultiplyColor(pixel(x, y));
            std::memcpy(bitmap->Pixels() + (static_cast<std::size_t>(y) * width + x) * 4,
                        &premultiplied, 4);
        }
    }
    // Called after the raw writes through Pixels() and before saving, so the bitmap takes them
    // into account.
    bitmap->PixelsChanged();
    TempDir dir;
    const std::wstring path = dir / L"image.png";
    EXPECT_TRUE(bitmap->SavePng(path));
    return ReadFile(path);
}

std::uint32_t StraightPixel(const platform::Bitmap& bitmap, int x, int y)
{
    const std::uint32_t pixel = bitmap.PixelAt(x, y);
    const std::uint32_t alpha = pixel >> 24;
    // Fully transparent and fully opaque pixels are the same in both forms, and alpha 0 would
    // divide by zero.
    if (alpha == 0 || alpha == 255)
        return pixel;
    auto channel = [&](int shift) {
        // Divides each channel by alpha with rounding, clamped at 255: with alpha 128 a stored 64
        // becomes (64*255+64)/128 = 128.
        return std::min<std::uint32_t>(255, (((pixel >> shift) & 0xFF) * 255 + alpha / 2) / alpha);
    };
    return (alpha << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

bool ColorsNear(std::uint32_t a, std::uint32_t b, int tolerance)
{
    // Alpha is compared too, one byte at a time, so the check covers all four channels.
    for (int shift = 0; shift < 32; shift += 8) {
        const int difference = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (difference > tolerance || difference < -tolerance)
            return false;
    }
    return true;
}

void DumpIfFailed(const platform::Bitmap& bitmap, const std::string& label)
{
    // Nothing is written for passing tests.
    if (!::testing::Test::HasFailure())
        return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string path =
        OutputFolder() + info->test_suite_name() + "." + info->name() + "-" + label + ".png";
    if (bitmap.SavePng(Wide(path)))
        std::fprintf(stderr, "actual image written to %s\n", path.c_str());
}

namespace {

// How `bitmap` differs from the picture at `path`; empty when it matches.
std::string Difference(const platform::Bitmap& bitmap, const std::string& path,
                       double allowedFraction)
{
    const std::string bytes = Exists(Wide(path)) ? ReadFile(Wide(path)) : std::string();
    const auto expected =
        DecodeImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // A missing file gives empty bytes, which is expected to fail decoding and be reported as no
    // reference.
    if (!expected)
        return "no reference image " + path;
    if (expected->width != bitmap.Width() || expected->height != bitmap.Height())
        return "reference " + path + " has another size";
    std::size_t different = 0;
    const std::size_t count = static_cast<std::size_t>(bitmap.Width()) * bitmap.Height();
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t want;
        std::memcpy(&want, expected->pixels.data() + i * 4, 4);
        const int x = static_cast<int>(i % bitmap.Width());
        const int y = static_cast<int>(i / bitmap.Width());
        // Each channel may differ by up to 48 before a pixel counts as different.
        if (!ColorsNear(bitmap.PixelAt(x, y), want, 48))
            ++different;
    }
    // With the default fraction 0.01 on a 200 by 100 bitmap, up to 200 differing pixels still
    // pass.
    if (static_cast<double>(different) > allowedFraction * static_cast<double>(count))
        return std::to_string(different) + " of " + std::to_string(count) + " pixels differ from " +
               path;
    return {};
}

} // namespace

std::string CompareWithReference(const platform::Bitmap& bitmap, const std::string& reference,
                                 double allowedFraction)
{
    const std::string shared = std::string(TOVANEL_SOURCE_DIR) + "/tests/" + reference;
    std::string path = shared;
    const char* update = std::getenv("TOVANEL_UPDATE_REFERENCES");
    const bool updating = update != nullptr && std::string(update) == "1";
#ifdef _WIN32
    // Each system rasterises text with its own font engine: where the Windows build's picture
    // differs from the shared one (text), it keeps its own in a "windows" folder beside it.
    std::string own = reference;
    // "buttons/ok.png" becomes "buttons/windows/ok.png"; without a '/', rfind gives npos, so the
    // folder goes in front.
    own.insert(own.rfind('/') + 1, "windows/");
    own = std::string(TOVANEL_SOURCE_DIR) + "/tests/" + own;
    // The Windows copy is used when it exists, or when updating and the bitmap no longer matches
    // the shared picture, so text differences land in a Windows-only file.
    if (Exists(Wide(own)) || (updating && !Difference(bitmap, shared, allowedFraction).empty()))
        path = own;
#endif
    if (updating) {
        // A shared reference that already matches is left untouched; a Windows copy or a missing
        // file is always written.
        if (path != shared || !Exists(Wide(path)) ||
            !Difference(bitmap, path, allowedFraction).empty()) {
            std::error_code ignored; // a folder that can't be made fails the save below
            std::filesystem::create_directories(std::filesystem::path(Wide(path)).parent_path(),
                                                ignored);
            if (!bitmap.SavePng(Wide(path)))
                return "can't write " + path;
        }
        // In update mode the comparison always passes once the file is written or left in place.
        return {};
    }
    return Difference(bitmap, path, allowedFraction);
}

} // namespace test
