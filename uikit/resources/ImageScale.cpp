/*
 * Resamples a premultiplied picture with a box filter: each target pixel averages the rectangle of
 * source pixels given by Span for its column and its row. Column spans are worked out once and
 * reused for every row.
 */
#include "uikit/resources/ImageScale.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace uikit {

namespace {

// The source span [first, last) that target position `i` of `target` covers on an axis of
// `source` positions; never empty.
std::pair<int, int> Span(int i, int target, int source)
{
    // The product is taken in 64 bits so large sizes do not overflow before the division.
    const auto at = [&](int t) {
        return static_cast<int>(static_cast<std::int64_t>(t) * source / target);
    };
    const int first = at(i);
    // Shrinking 10 to 4 gives [0,2), [2,5), [5,7), [7,10); growing 4 to 10 gives one-pixel spans,
    // positions 0 to 2 all taking [0,1). Since at(target) equals source, the spans cover the whole
    // axis.
    return {first, std::max(first + 1, at(i + 1))};
}

} // namespace

std::optional<DecodedImage> ScaleImage(const DecodedImage& source, int width, int height)
{
    // A buffer that is not exactly width*height*4 bytes is refused rather than read past its end.
    if (source.width <= 0 || source.height <= 0 || width <= 0 || height <= 0 ||
        source.pixels.size() !=
            static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height) * 4)
        return std::nullopt;
    DecodedImage scaled;
    scaled.width = width;
    scaled.height = height;
    // An average of alphas that are all 255 is 255, so an opaque source stays opaque.
    scaled.hasAlpha = source.hasAlpha;
    scaled.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::vector<std::pair<int, int>> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[static_cast<std::size_t>(x)] = Span(x, width, source.width);
    const std::size_t stride = static_cast<std::size_t>(source.width) * 4;
    for (int y = 0; y < height; ++y) {
        const auto [top, bottom] = Span(y, height, source.height);
        std::uint8_t* out = scaled.pixels.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, out += 4) {
            const auto [left, right] = columns[static_cast<std::size_t>(x)];
            std::uint64_t sum[4] = {};
            for (int sy = top; sy < bottom; ++sy) {
                const std::uint8_t* in =
                    source.pixels.data() + sy * stride + static_cast<std::size_t>(left) * 4;
                for (int sx = left; sx < right; ++sx, in += 4)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += in[c];
            }
            const std::uint64_t count =
                static_cast<std::uint64_t>(bottom - top) * static_cast<std::uint64_t>(right - left);
            // count is at least 1 because spans are never empty; adding half of it rounds to
            // nearest, so 10 and 13 average to 12.
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return scaled;
}

} // namespace uikit
