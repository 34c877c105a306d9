// Image files of any shape: a decoded image of consistent size, or nothing; as an animated GIF,
// frames of one size within the caps.
#include "fuzz/FuzzTarget.h"
#include "uikit/resources/ImageDecoder.h"

#include <cstdlib>

using namespace uikit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto image = DecodeImage(data, size, 0xFFFF00FF);
    if (image && image->pixels.size() != static_cast<std::size_t>(image->width) * image->height * 4)
        std::abort();
    constexpr std::size_t kMaxFrames = 16;
    constexpr std::size_t kMaxBytes = std::size_t{16} << 20;
    const auto animation = DecodeGifFrames(data, size, kMaxFrames, kMaxBytes);
    if (animation) {
        std::size_t bytes = 0;
        if (animation->frames.empty() || animation->frames.size() > kMaxFrames ||
            animation->delaysMs.size() != animation->frames.size())
            std::abort();
        for (const DecodedImage& frame : animation->frames) {
            if (frame.width != animation->width || frame.height != animation->height ||
                frame.pixels.size() != static_cast<std::size_t>(frame.width) * frame.height * 4)
                std::abort();
            bytes += frame.pixels.size();
        }
        if (bytes > kMaxBytes)
            std::abort();
    }
    return 0;
}
