// Picture files of any shape: a decoded image of the size its header states and within the
// limits asked for, or nothing; as an animated GIF, frames of one size within the caps.
#include "fuzz/FuzzTarget.h"
#include "uikit/resources/ImageDecoder.h"

#include <cstdlib>

using namespace uikit;

namespace {

bool Consistent(const DecodedImage& image, const std::optional<ImageSize>& header)
{
    if (!header || header->width != image.width || header->height != image.height ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return false;
    if (!image.hasAlpha)
        for (std::size_t at = 3; at < image.pixels.size(); at += 4)
            if (image.pixels[at] != 255)
                return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto header = ReadImageSize(data, size);
    // Up to 16 MiB of pixels, so that each input stays quick; the code is the same for more.
    DecodeLimits limits;
    limits.maxPixels = std::uint64_t{1} << 22;
    const auto image = DecodeImage(data, size, 0xFFFF00FF, limits);
    if (image && !Consistent(*image, header))
        std::abort();
    if (image && SniffImageFormat(data, size) == ImageFormat::Unknown)
        std::abort();

    DecodeLimits small;
    small.maxDimension = 32;
    small.maxPixels = 512;
    const auto smallImage = DecodeImage(data, size, 0, small);
    if (smallImage && (smallImage->width > 32 || smallImage->height > 32 ||
                       static_cast<std::uint64_t>(smallImage->width) * smallImage->height > 512 ||
                       !Consistent(*smallImage, header)))
        std::abort();

    constexpr std::size_t kMaxFrames = 16;
    constexpr std::size_t kMaxBytes = std::size_t{16} << 20;
    const auto animation = DecodeGifFrames(data, size, kMaxFrames, kMaxBytes);
    if (animation) {
        std::size_t bytes = 0;
        if (animation->frames.empty() || animation->frames.size() > kMaxFrames ||
            animation->delaysMs.size() != animation->frames.size() || !header ||
            header->format != ImageFormat::Gif)
            std::abort();
        for (const DecodedImage& frame : animation->frames) {
            if (frame.width != animation->width || frame.height != animation->height ||
                !Consistent(frame, header))
                std::abort();
            bytes += frame.pixels.size();
        }
        if (bytes > kMaxBytes)
            std::abort();
    }
    return 0;
}
