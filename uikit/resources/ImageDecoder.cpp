/*
 * Turns encoded bytes into premultiplied BGRA pictures. The header's size is checked against a
 * budget built from the limits, then the format's decoder fills a straight RGBA image, and Finish
 * converts it in place and notes whether any pixel is see-through. GIFs go through GifComposer:
 * one frame for a still picture, or frame after frame for an animation, with each composed canvas
 * copied out before the next frame is drawn over it.
 */
#include "uikit/resources/ImageDecoder.h"

#include "uikit/resources/BmpDecoder.h"
#include "uikit/resources/DecodeBudget.h"
#include "uikit/resources/GifComposer.h"
#include "uikit/resources/JpegDecoder.h"
#include "uikit/resources/PngDecoder.h"
#include "uikit/resources/RgbaImage.h"

#include <cstring>
#include <new>

namespace uikit {

namespace {

// Straight RGBA to premultiplied BGRA, in place, with the mask colour made transparent; true
// when a pixel is not opaque.
bool PremultiplyInPlace(std::vector<std::uint8_t>& pixels, std::uint32_t mask)
{
    bool hasAlpha = false;
    // Bytes past the last whole group of four are left as they are.
    for (std::size_t at = 0; at + 4 <= pixels.size(); at += 4) {
        std::uint8_t* in = pixels.data() + at;
        const std::uint32_t straight = (std::uint32_t{in[3]} << 24) | (std::uint32_t{in[0]} << 16) |
                                       (std::uint32_t{in[1]} << 8) | in[2];
        // Example: RGBA (200, 100, 50, 128) packs to 0x80C86432 and premultiplies to 0x80643219,
        // since 200*128/255 = 100, 100*128/255 = 50 and 50*128/255 = 25.
        std::uint32_t pixel = PremultiplyColor(straight);
        if (in[3] != 255)
            hasAlpha = true;
        // The mask is compared with the premultiplied value, which equals the straight one for an
        // opaque mask.
        if (mask != 0 && pixel == mask) {
            pixel = 0;
            hasAlpha = true;
        }
        // The word is stored in native byte order, given by PremultiplyColor's comment as B, G, R,
        // A, so the example above lands as 25, 50, 100, 128.
        std::memcpy(in, &pixel, 4);
    }
    return hasAlpha;
}

DecodedImage Finish(RgbaImage&& rgba, std::uint32_t mask)
{
    DecodedImage image;
    image.width = rgba.width;
    image.height = rgba.height;
    image.pixels = std::move(rgba.pixels);
    image.hasAlpha = PremultiplyInPlace(image.pixels, mask);
    return image;
}

bool DecodeGifFirstFrame(const std::uint8_t* data, std::size_t size, const DecodeBudget& budget,
                         RgbaImage& image)
{
    GifComposer gif(data, size, budget);
    if (!gif.Open() || !gif.NextFrame())
        return false;
    image.width = gif.Width();
    image.height = gif.Height();
    image.pixels = gif.TakeCanvas();
    return true;
}

} // namespace

std::optional<DecodedImage> DecodeImage(const std::uint8_t* data, std::size_t size,
                                        std::uint32_t mask, const DecodeLimits& limits)
{
    // The header's claim is judged first; each decoder judges again what its library reads.
    const auto header = ReadImageSize(data, size);
    const DecodeBudget budget(limits);
    if (!header || !budget.Allows(header->width, header->height))
        return std::nullopt;
    RgbaImage rgba;
    bool decoded = false;
    try {
        switch (header->format) {
        case ImageFormat::Png:
            decoded = DecodePng(data, size, budget, rgba);
            break;
        case ImageFormat::Jpeg:
            decoded = DecodeJpeg(data, size, budget, rgba);
            break;
        case ImageFormat::Gif:
            decoded = DecodeGifFirstFrame(data, size, budget, rgba);
            break;
        case ImageFormat::Bmp:
            decoded = DecodeBmp(data, size, budget, rgba);
            break;
        // decoded stays false, so an unrecognised format gives nothing.
        case ImageFormat::Unknown:
            break;
        }
    } catch (const std::bad_alloc&) {
        // A picture within the limits that this process has no room for: as if it were damaged.
        return std::nullopt;
    }
    if (!decoded)
        return std::nullopt;
    return Finish(std::move(rgba), mask);
}

std::optional<DecodedAnimation> DecodeGifFrames(const std::uint8_t* data, std::size_t size,
                                                std::size_t maxFrames, std::size_t maxBytes,
                                                const DecodeLimits& limits)
{
    const auto header = ReadImageSize(data, size);
    const DecodeBudget budget(limits);
    if (!header || header->format != ImageFormat::Gif ||
        !budget.Allows(header->width, header->height))
        return std::nullopt;
    // Every frame is the whole logical screen, so each costs the same: a 100 x 100 screen takes
    // 40000 bytes.
    const std::size_t frameBytes =
        static_cast<std::size_t>(header->width) * static_cast<std::size_t>(header->height) * 4;
    DecodedAnimation animation;
    try {
        GifComposer gif(data, size, budget);
        if (!gif.Open())
            return std::nullopt;
        std::size_t bytes = 0;
        // bytes never passes maxBytes, so the subtraction cannot wrap, and NextFrame is tested
        // last so nothing more is decoded once a cap is hit. With 40000-byte frames and maxBytes
        // 100000, two frames are kept and the third is refused with 20000 left.
        while (animation.frames.size() < maxFrames && frameBytes <= maxBytes - bytes &&
               gif.NextFrame()) {
            // The canvas is copied, not taken, because the composer draws the next frame over it.
            RgbaImage frame{gif.Width(), gif.Height(), gif.Canvas()};
            animation.frames.push_back(Finish(std::move(frame), 0));
            animation.delaysMs.push_back(gif.DelayMs());
            bytes += frameBytes;
        }
    } catch (const std::bad_alloc&) {
        // The frames so far stand, as after a frame that does not decode.
        animation.frames.resize(animation.delaysMs.size());
    }
    if (animation.frames.empty())
        return std::nullopt;
    animation.width = header->width;
    animation.height = header->height;
    return animation;
}

} // namespace uikit
