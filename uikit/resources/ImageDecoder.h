#pragma once

#include "uikit/resources/DecodeLimits.h"
#include "uikit/resources/ImageFormat.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace uikit {

// An image decoded into a 32-bit top-down bitmap: BGRA, colour premultiplied by alpha.
struct DecodedImage {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::vector<std::uint8_t> pixels; // width * height * 4
};

// Decodes a PNG, JPEG, GIF (its first frame) or BMP, the format taken from the data's first
// bytes; anything else (HDR, PSD, TGA, PNM, ...) gives nothing. Pixels equal to `mask`
// (0xAARRGGBB, 0 for none) become fully transparent. Nothing for data that does not decode, a
// picture beyond `limits` (refused from its header, before anything of its size is allocated),
// or when the limits' deadline passes before the picture is done.
std::optional<DecodedImage> DecodeImage(const std::uint8_t* data, std::size_t size,
                                        std::uint32_t mask = 0, const DecodeLimits& limits = {});

// The frames of an animated GIF, each a whole picture of the same size, with how long each
// shows (milliseconds, as the file says; 0 when it says nothing).
struct DecodedAnimation {
    int width = 0;
    int height = 0;
    std::vector<DecodedImage> frames;
    std::vector<int> delaysMs;
};

// Decodes the frames of a GIF one by one, stopping after `maxFrames` frames or before the frames
// would take more than `maxBytes`, or at the first frame that does not decode (a file cut short
// gives the frames before the cut). Nothing when not even the first frame decodes, or when the
// screen is beyond `limits`.
std::optional<DecodedAnimation> DecodeGifFrames(const std::uint8_t* data, std::size_t size,
                                                std::size_t maxFrames, std::size_t maxBytes,
                                                const DecodeLimits& limits = {});

// 0xAARRGGBB with the colour channels multiplied by alpha / 255: a pixel as bitmaps hold it
// (in memory, on this little-endian platform, the bytes B, G, R, A).
constexpr std::uint32_t PremultiplyColor(std::uint32_t argb)
{
    const std::uint32_t alpha = argb >> 24;
    if (alpha == 255)
        return argb;
    return (alpha << 24) | ((((argb >> 16) & 0xFF) * alpha / 255) << 16) |
           ((((argb >> 8) & 0xFF) * alpha / 255) << 8) | ((argb & 0xFF) * alpha / 255);
}

} // namespace uikit
