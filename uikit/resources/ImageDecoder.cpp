#include "uikit/resources/ImageDecoder.h"

#include <climits>

// Bounds memory for hostile images before anything is allocated.
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
// The PNM reader overflows a signed int on a header number of ten digits (undefined behaviour
// on hostile input), and no skin holds PNM images.
#define STBI_NO_PNM
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <cstring>
#include <memory>

namespace uikit {

namespace {

// Whether every chunk of a PNG fits in the bytes there are. The image library grows its buffer
// to what a chunk claims before it reads the chunk, so a few bytes claiming a gigabyte would make
// it allocate one; such a file can't decode anyway. Not a PNG: true.
bool PngChunksFit(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0)
        return true;
    std::size_t at = sizeof kSignature;
    while (at + 8 <= size) {
        const std::uint32_t length = (std::uint32_t{data[at]} << 24) |
                                     (std::uint32_t{data[at + 1]} << 16) |
                                     (std::uint32_t{data[at + 2]} << 8) | data[at + 3];
        // After the length and the type: the data (its checksum may be cut, the library
        // forgives that).
        if (length > size - at - 8)
            return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            return true;
        at += 12 + std::size_t{length};
    }
    return true; // a missing end is the image library's to judge
}

} // namespace

namespace {

// RGBA as the image library gives it to our premultiplied BGRA; true when a pixel is not opaque.
bool ConvertPixels(const stbi_uc* rgba, std::size_t count, std::uint32_t mask, std::uint8_t* out)
{
    bool hasAlpha = false;
    for (std::size_t i = 0; i < count; ++i) {
        const stbi_uc* in = rgba + i * 4;
        const std::uint32_t straight = (static_cast<std::uint32_t>(in[3]) << 24) |
                                       (static_cast<std::uint32_t>(in[0]) << 16) |
                                       (static_cast<std::uint32_t>(in[1]) << 8) | in[2];
        std::uint32_t pixel = PremultiplyColor(straight);
        if (in[3] != 255)
            hasAlpha = true;
        if (mask != 0 && pixel == mask) {
            pixel = 0;
            hasAlpha = true;
        }
        std::memcpy(out + i * 4, &pixel, 4);
    }
    return hasAlpha;
}

} // namespace

std::optional<DecodedAnimation> DecodeGifFrames(const std::uint8_t* data, std::size_t size,
                                                std::size_t maxFrames, std::size_t maxBytes)
{
    if (!data || size == 0 || size > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    stbi__context context;
    stbi__start_mem(&context, data, static_cast<int>(size));
    if (!stbi__gif_test(&context))
        return std::nullopt;
    stbi__gif gif;
    std::memset(&gif, 0, sizeof gif);
    DecodedAnimation animation;
    // The library composes each frame over the one before, and over the one two back for a frame
    // that asks to be restored; the last two raw frames are kept for that.
    std::vector<stbi_uc> previous[2];
    std::size_t bytes = 0;
    int components = 0;
    while (animation.frames.size() < maxFrames) {
        const std::size_t count = animation.frames.size();
        stbi_uc* twoBack = count >= 2 ? previous[count % 2].data() : nullptr;
        stbi_uc* frame = stbi__gif_load_next(&context, &gif, &components, 4, twoBack);
        if (frame == nullptr || frame == reinterpret_cast<stbi_uc*>(&context))
            break; // the end, or a frame that does not decode
        if (gif.w <= 0 || gif.h <= 0 || gif.w > kMaxImageDimension || gif.h > kMaxImageDimension)
            break;
        const std::size_t pixels =
            static_cast<std::size_t>(gif.w) * static_cast<std::size_t>(gif.h);
        if (bytes + pixels * 4 > maxBytes)
            break;
        bytes += pixels * 4;
        DecodedImage image;
        image.width = gif.w;
        image.height = gif.h;
        image.pixels.resize(pixels * 4);
        image.hasAlpha = ConvertPixels(frame, pixels, 0, image.pixels.data());
        animation.frames.push_back(std::move(image));
        animation.delaysMs.push_back(std::max(0, gif.delay));
        previous[count % 2].assign(frame, frame + pixels * 4);
    }
    STBI_FREE(gif.out);
    STBI_FREE(gif.history);
    STBI_FREE(gif.background);
    if (animation.frames.empty())
        return std::nullopt;
    animation.width = animation.frames.front().width;
    animation.height = animation.frames.front().height;
    return animation;
}

std::optional<DecodedImage> DecodeImage(const std::uint8_t* data, std::size_t size,
                                        std::uint32_t mask)
{
    if (!data || size == 0 || size > static_cast<std::size_t>(INT_MAX) || !PngChunksFit(data, size))
        return std::nullopt;
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 4),
        &stbi_image_free);
    if (!rgba || width <= 0 || height <= 0 || width > kMaxImageDimension ||
        height > kMaxImageDimension)
        return std::nullopt;

    DecodedImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    image.hasAlpha = ConvertPixels(rgba.get(), count, mask, image.pixels.data());
    return image;
}

} // namespace uikit
