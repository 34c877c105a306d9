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
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    bool useHsl = false;
    std::wstring resourceType;
    std::uint32_t mask = 0;
};

} // namespace uikit
