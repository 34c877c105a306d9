#pragma once

#include <cstdint>
#include <vector>

namespace uikit {

// What the format decoders produce: top-down rows of 8-bit R, G, B and straight (not
// premultiplied) alpha, no padding between rows.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4
};

} // namespace uikit
