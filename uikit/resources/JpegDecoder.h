#pragma once

#include "uikit/resources/DecodeBudget.h"
#include "uikit/resources/RgbaImage.h"

#include <cstddef>
#include <cstdint>

namespace uikit {

// Decodes a JPEG (baseline, progressive, greyscale, RGB, CMYK) with libjpeg into `image`. False
// for anything libjpeg refuses, a picture beyond the budget, a progressive file of more scans
// than any encoder writes, and when the budget's time runs out.
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, const DecodeBudget& budget,
                RgbaImage& image);

} // namespace uikit
