#include "uikit/resources/ImageFormat.h"

#include <climits>
#include <cstring>

namespace uikit {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t BigEndian16(const std::uint8_t* at)
{
    return (std::uint32_t{at[0]} << 8) | at[1];
}

std::uint32_t BigEndian32(const std::uint8_t* at)
{
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
           (std::uint32_t{at[2]} << 8) | at[3];
}

std::uint32_t LittleEndian32(const std::uint8_t* at)
{
    return (std::uint32_t{at[3]} << 24) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[1]} << 8) | at[0];
}

// The sizes of the BMP info headers we read: BITMAPINFOHEADER, its two extensions with colour
// masks, and the V4 and V5 headers. The older core header and OS/2's are not among them.
bool IsBmpInfoHeaderSize(std::uint32_t size)
{
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

bool IsJpegFrameHeader(std::uint8_t marker)
{
    // SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<ImageSize> Sized(ImageFormat format, std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
        return std::nullopt;
    return ImageSize{format, static_cast<int>(width), static_cast<int>(height)};
}

std::optional<ImageSize> PngSize(const std::uint8_t* data, std::size_t size)
{
    // The header chunk comes first: its length (13), "IHDR", width, height.
    if (size < 24 || BigEndian32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const std::uint32_t width = BigEndian32(data + 16);
    const std::uint32_t height = BigEndian32(data + 20);
    return Sized(ImageFormat::Png, width, height);
}

std::optional<ImageSize> JpegSize(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 2; // after the start-of-image marker
    for (;;) {
        // Bytes between segments are skipped up to the next marker, as the decoder does.
        while (at < size && data[at] != 0xFF)
            ++at;
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            return std::nullopt;
        const std::uint8_t marker = data[at++];
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 ||
            (marker >= 0xD0 && marker <= 0xD7))
            continue; // a stuffed byte or a marker without a segment
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt; // the end, or a scan before any frame header
        if (size - at < 2)
            return std::nullopt;
        const std::size_t length = BigEndian16(data + at);
        if (length < 2)
            return std::nullopt;
        if (IsJpegFrameHeader(marker)) {
            // Length, precision, height, width.
            if (length < 8 || size - at < 7)
                return std::nullopt;
            return Sized(ImageFormat::Jpeg, BigEndian16(data + at + 5), BigEndian16(data + at + 3));
        }
        if (size - at < length)
            return std::nullopt;
        at += length;
    }
}

std::optional<ImageSize> GifSize(const std::uint8_t* data, std::size_t size)
{
    if (size < 10)
        return std::nullopt;
    return Sized(ImageFormat::Gif, data[6] | (data[7] << 8), data[8] | (data[9] << 8));
}

std::optional<ImageSize> BmpSize(const std::uint8_t* data, std::size_t size)
{
    if (size < 26)
        return std::nullopt;
    const auto width = static_cast<std::int32_t>(LittleEndian32(data + 18));
    const auto height = static_cast<std::int32_t>(LittleEndian32(data + 22));
    // A negative height is a picture stored top row first.
    const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
    return Sized(ImageFormat::Bmp, width, rows);
}

} // namespace

ImageFormat SniffImageFormat(const std::uint8_t* data, std::size_t size)
{
    if (!data)
        return ImageFormat::Unknown;
    if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0)
        return ImageFormat::Png;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return ImageFormat::Jpeg;
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        return ImageFormat::Gif;
    if (size >= 18 && data[0] == 'B' && data[1] == 'M' &&
        IsBmpInfoHeaderSize(LittleEndian32(data + 14)))
        return ImageFormat::Bmp;
    return ImageFormat::Unknown;
}

std::optional<ImageSize> ReadImageSize(const std::uint8_t* data, std::size_t size)
{
    switch (SniffImageFormat(data, size)) {
    case ImageFormat::Png:
        return PngSize(data, size);
    case ImageFormat::Jpeg:
        return JpegSize(data, size);
    case ImageFormat::Gif:
        return GifSize(data, size);
    case ImageFormat::Bmp:
        return BmpSize(data, size);
    case ImageFormat::Unknown:
        break;
    }
    return std::nullopt;
}

} // namespace uikit
