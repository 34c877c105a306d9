#pragma once

#include "uikit/resources/DecodeBudget.h"
#include "uikit/resources/RgbaImage.h"

#include <cstddef>
#include <cstdint>

namespace uikit {

// Decodes an uncompressed Windows bitmap into `image`: a BITMAPINFOHEADER or one of its later
// extensions (V2 to V5), 1, 4, 8, 24 or 32 bits per pixel, plain or (32 bits) with colour
// masks, stored bottom-up or top-down. Run-length and embedded compressions, 16-bit pixels and
// the older core and OS/2 headers are refused, as are a picture beyond the budget and pixel
// data that the file does not hold whole.
bool DecodeBmp(const std::uint8_t* data, std::size_t size, const DecodeBudget& budget,
               RgbaImage& image);

} // namespace uikit
