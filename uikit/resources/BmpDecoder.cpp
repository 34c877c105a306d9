/*
 * Turns the bytes of a Windows bitmap file into top-down rows of 8-bit R, G, B, A pixels.
 * ReadLayout checks the file and info headers and fills a BmpLayout with size, row order, format,
 * masks, palette and stride. It refuses any file whose rows the buffer cannot hold. DecodeBmp then
 * asks the budget about the size, allocates the picture, and has ReadRow convert one stored row at
 * a time, flipping bottom-up files and checking the deadline between rows. A 32-bit picture whose
 * alpha bytes are all zero is made opaque at the end.
 */
#include "uikit/resources/BmpDecoder.h"

#include <bit>

namespace uikit {

namespace {

// The info header starts right after these 14 bytes; its first 32-bit field is its own size.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kRgb = 0;       // BI_RGB: no compression
constexpr std::uint32_t kBitFields = 3; // BI_BITFIELDS: pixels through colour masks

// Fields are little-endian in the format, read byte by byte.
std::uint32_t Read16(const std::uint8_t* at)
{
    return at[0] | (std::uint32_t{at[1]} << 8);
}

std::uint32_t Read32(const std::uint8_t* at)
{
    return at[0] | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[3]} << 24);
}

// One channel of a masked pixel: where its bits are and how to widen them to 8.
struct MaskedChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // False for a mask whose bits are not one run.
    bool Set(std::uint32_t value)
    {
        mask = value;
        // A zero mask is accepted and makes From return its `absent` value.
        if (value == 0)
            return true;
        // A single run is checked by shifting it to bit 0 and comparing it with `bits` ones.
        // 0x00FF0000 gives shift 16, 8 bits and 0xFF, so it is accepted; 0x00F0F000 gives 0xF0F
        // against 0xFF, so it is refused. Thirty-two bits are special-cased because 1u << 32 is
        // undefined.
        shift = std::countr_zero(value);
        bits = std::popcount(value);
        return (value >> shift) == (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1);
    }
    std::uint8_t From(std::uint32_t pixel, std::uint8_t absent) const
    {
        if (mask == 0)
            return absent;
        const std::uint32_t value = (pixel & mask) >> shift;
        // Wider channels keep their top 8 bits: a 10-bit 1023 becomes 255.
        if (bits >= 8)
            return static_cast<std::uint8_t>(value >> (bits - 8));
        // Fewer than 8 bits: repeat them down the byte, so that all ones is 255.
        std::uint32_t wide = 0;
        for (int filled = 0; filled < 8; filled += bits)
            wide = (wide << bits) | value;
        // Example with the 5 bits 10000: two copies make 1000010000, which is shifted right by
        // (8+4)/5*5-8 = 2 to give 10000100, or 132. The bits 11111 give 255.
        return static_cast<std::uint8_t>(wide >> ((8 + bits - 1) / bits * bits - 8));
    }
};

struct BmpLayout {
    std::int64_t width = 0;
    std::int64_t height = 0; // rows, whatever the order
    bool topDown = false;
    int bitsPerPixel = 0;
    bool masked = false;
    MaskedChannel red, green, blue, alpha;
    const std::uint8_t* palette = nullptr; // 4 bytes an entry: B, G, R, unused
    std::uint32_t paletteEntries = 0;
    // Byte offset of the first stored row, taken from the file header.
    std::size_t pixelOffset = 0;
    // Bytes per stored row, padded to a multiple of 4.
    std::size_t stride = 0;
};

bool ReadLayout(const std::uint8_t* data, std::size_t size, BmpLayout& layout)
{
    // The file header and a 40-byte info header must be present before any field is read.
    if (size < kFileHeaderSize + 40 || data[0] != 'B' || data[1] != 'M')
        return false;
    const std::uint8_t* header = data + kFileHeaderSize;
    const std::uint32_t headerSize = Read32(header);
    // Only the 40, 52, 56, 108 and 124-byte info headers are known; others, such as the 12-byte
    // core header, are refused.
    if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124)
        return false;
    // The whole info header must fit, so that masks inside it at offset 40 and the alpha mask at
    // 52 can be read.
    if (size < kFileHeaderSize + headerSize)
        return false;
    const auto width = static_cast<std::int32_t>(Read32(header + 4));
    const auto height = static_cast<std::int32_t>(Read32(header + 8));
    const std::uint32_t planes = Read16(header + 12);
    const std::uint32_t bitsPerPixel = Read16(header + 14);
    const std::uint32_t compression = Read32(header + 16);
    const std::uint32_t colorsUsed = Read32(header + 32);
    // A negative height marks top-down storage; the width must be positive and the height nonzero.
    if (width <= 0 || height == 0 || planes != 1)
        return false;
    layout.width = width;
    layout.topDown = height < 0;
    // The height is widened to 64 bits before negation, so the most negative 32-bit height does
    // not overflow.
    layout.height = layout.topDown ? -std::int64_t{height} : height;
    layout.bitsPerPixel = static_cast<int>(bitsPerPixel);

    // What follows the info header: the three masks of a plain info header with masks, then the
    // palette.
    std::size_t after = kFileHeaderSize + headerSize;
    if (compression == kBitFields) {
        if (bitsPerPixel != 32)
            return false;
        const std::uint8_t* masks = header + 40;
        // A 40-byte header keeps its three masks in the 12 bytes after it, which moves the
        // palette's start; larger headers hold them at offset 40.
        if (headerSize == 40) {
            if (size - after < 12)
                return false;
            masks = data + after;
            after += 12;
        }
        layout.masked = true;
        // Each mask must be a single run of bits; an alpha mask exists only from the 56-byte
        // header on, and without one pixels are opaque.
        if (!layout.red.Set(Read32(masks)) || !layout.green.Set(Read32(masks + 4)) ||
            !layout.blue.Set(Read32(masks + 8)) ||
            !layout.alpha.Set(headerSize >= 56 ? Read32(header + 52) : 0))
            return false;
    } else if (compression != kRgb) {
        return false; // run-length, JPEG or PNG inside, and the rest
    }
    switch (bitsPerPixel) {
    case 1:
    case 4:
    case 8: {
        // A palette holds the count of colours used, or the full 2, 16 or 256 entries when that
        // count is 0 or too large.
        const std::uint32_t most = 1u << bitsPerPixel;
        layout.paletteEntries = colorsUsed == 0 || colorsUsed > most ? most : colorsUsed;
        if (size - after < std::size_t{layout.paletteEntries} * 4)
            return false;
        layout.palette = data + after;
        break;
    }
    case 24:
    case 32:
        break;
    default:
        return false; // 16 bits and the unknown
    }

    layout.pixelOffset = Read32(data + 10);
    // Rows are padded to 4 bytes: width 3 at 24 bits is 9 bytes of pixels and a stride of 12.
    layout.stride = (static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32 * 4;
    // Every row whole, though the last may lack its padding.
    const std::size_t lastRow = (static_cast<std::size_t>(width) * bitsPerPixel + 7) / 8;
    // Every row but the last needs a full stride, and the last needs only its pixel bytes: 3 such
    // rows need 12 + 12 + 9 = 33 bytes after pixelOffset. Dividing rather than multiplying keeps a
    // huge height from overflowing.
    return layout.pixelOffset <= size && size - layout.pixelOffset >= lastRow &&
           (size - layout.pixelOffset - lastRow) / layout.stride >=
               static_cast<std::size_t>(layout.height - 1);
}

void ReadRow(const BmpLayout& layout, const std::uint8_t* in, std::uint8_t* out)
{
    for (std::int64_t x = 0; x < layout.width; ++x, out += 4) {
        if (layout.bitsPerPixel <= 8) {
            // Indexed pixels are packed from the high bit down: at 1 bit, x 3 reads (in[0] >> 4) &
            // 1.
            const std::int64_t bit = x * layout.bitsPerPixel;
            const unsigned shift = 8 - layout.bitsPerPixel - static_cast<unsigned>(bit % 8);
            const unsigned index = (in[bit / 8] >> shift) & ((1u << layout.bitsPerPixel) - 1);
            // An index past the palette is black, as Windows draws it.
            const std::uint8_t* entry =
                index < layout.paletteEntries ? layout.palette + std::size_t{index} * 4 : nullptr;
            // Output bytes are R, G, B, A; stored pixels and palette entries are B, G, R.
            out[0] = entry ? entry[2] : 0;
            out[1] = entry ? entry[1] : 0;
            out[2] = entry ? entry[0] : 0;
            out[3] = 255;
        } else if (layout.bitsPerPixel == 24) {
            const std::uint8_t* pixel = in + x * 3;
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
            out[3] = 255;
        } else if (layout.masked) {
            const std::uint32_t pixel = Read32(in + x * 4);
            out[0] = layout.red.From(pixel, 0);
            out[1] = layout.green.From(pixel, 0);
            out[2] = layout.blue.From(pixel, 0);
            out[3] = layout.alpha.From(pixel, 255);
        } else {
            // Plain 32-bit pixels are B, G, R, A, with the fourth byte taken as alpha.
            const std::uint8_t* pixel = in + x * 4;
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
            out[3] = pixel[3];
        }
    }
}

} // namespace

bool DecodeBmp(const std::uint8_t* data, std::size_t size, const DecodeBudget& budget,
               RgbaImage& image)
{
    BmpLayout layout;
    // The size is checked against the budget before the picture is allocated.
    if (!ReadLayout(data, size, layout) || !budget.Allows(layout.width, layout.height))
        return false;
    image.width = static_cast<int>(layout.width);
    image.height = static_cast<int>(layout.height);
    const std::size_t outStride = static_cast<std::size_t>(layout.width) * 4;
    // Output rows are tightly packed at 4 bytes a pixel and zero-filled.
    image.pixels.assign(outStride * static_cast<std::size_t>(layout.height), 0);
    bool anyAlpha = false;
    for (std::int64_t row = 0; row < layout.height; ++row) {
        // The deadline is checked once per row; a late decode returns false and leaves `image`
        // partly filled.
        if (budget.OutOfTime())
            return false;
        // Bottom-up files store the bottom row first: in a 4-row picture, stored row 0 lands at y
        // 3.
        const std::int64_t y = layout.topDown ? row : layout.height - 1 - row;
        std::uint8_t* out = image.pixels.data() + outStride * static_cast<std::size_t>(y);
        ReadRow(layout, data + layout.pixelOffset + layout.stride * static_cast<std::size_t>(row),
                out);
        // The scan stops at the first nonzero alpha; palette and 24-bit rows always set 255, so
        // only 32-bit pictures can end with none.
        for (std::size_t x = 3; x < outStride && !anyAlpha; x += 4)
            anyAlpha = out[x] != 0;
    }
    // Many writers leave the fourth byte of 32-bit pixels zero though they mean no alpha; a
    // picture that would be wholly invisible is taken as opaque.
    if (layout.bitsPerPixel == 32 && !anyAlpha)
        for (std::size_t at = 3; at < image.pixels.size(); at += 4)
            image.pixels[at] = 255;
    return true;
}

} // namespace uikit
