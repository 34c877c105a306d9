#pragma once

#include "uikit/resources/DecodeBudget.h"
#include "uikit/resources/RgbaImage.h"

#include <cstddef>
#include <cstdint>

namespace uikit {

// Decodes a PNG with libpng into `image`. False for anything libpng refuses, a picture beyond
// the budget, and when the budget's time runs out.
bool DecodePng(const std::uint8_t* data, std::size_t size, const DecodeBudget& budget,
               RgbaImage& image);

} // namespace uikit
