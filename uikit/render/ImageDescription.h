#pragma once

#include "platform/Geometry.h"
#include "uikit/attributes/AttributeParsers.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace uikit {

// What an image attribute says: a plain image name, or key='value' pairs such as
//   file='btn.png' source='0,0,80,30' corner='4,4,4,4' mask='#FFFF00FF' fade='200' hole='true'
struct ImageDescription {
    // The toolkit's one rectangle; all zero means "not given".
    using Rect = platform::Rect;

    std::wstring name;         // "file" or "res", or the plain name
    std::wstring resourceType; // "restype" with "res"; "*COLOR*" for a colour
    Rect dest;
    Rect source;
    Rect corner;
    std::uint32_t mask = 0; // 0xAARRGGBB; 0 for none
    std::uint8_t fade = 255;
    bool hole = false;
    bool xTiled = false;
    bool yTiled = false;
    bool hsl = false;
    bool hasSource = false;
    bool usesResourceType = false; // "res" or "color" was given; "restype" alone means nothing
};

// Parsing stops silently at the first pair that breaks the key='value' form; what came
// before it stays.
ImageDescription ParseImageDescription(std::wstring_view text);

} // namespace uikit
