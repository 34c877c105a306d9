#pragma once

#include "platform/Drawing.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace uikit {

// A loaded image: a 32-bit top-down bitmap with colour premultiplied by alpha.
struct ImageInfo {
    std::unique_ptr<platform::Bitmap> bitmap;
    std::vector<std::uint8_t> originalPixels; // as loaded; kept only for HSL-adjusted images
    int width = 0; // in logical pixels: the bitmap's size divided by the density
    int height = 0;
    // Bitmap pixels per logical pixel: 2 for the "name@2x.png" picture that a window at twice
    // the density loads in place of "name.png".
    int density = 1;
    bool hasAlpha = false;
    bool useHsl = false;
    std::wstring resourceType;
    std::uint32_t mask = 0;
};

} // namespace uikit
