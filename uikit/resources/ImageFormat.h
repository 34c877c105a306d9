#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace uikit {

// The picture formats the toolkit decodes. A picture's format is what its first bytes say,
// never what its file is called.
enum class ImageFormat { Unknown, Png, Jpeg, Gif, Bmp };

ImageFormat SniffImageFormat(const std::uint8_t* data, std::size_t size);

struct ImageSize {
    ImageFormat format = ImageFormat::Unknown;
    int width = 0;
    int height = 0;
};

// The picture's size from its header alone, without decoding (nothing when it is not one of
// the four formats or the header is damaged). For a GIF, the size of its logical screen.
std::optional<ImageSize> ReadImageSize(const std::uint8_t* data, std::size_t size);

} // namespace uikit
