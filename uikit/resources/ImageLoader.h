#pragma once

#include "uikit/resources/ImageDecoder.h"
#include "uikit/resources/ImageInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace uikit {

// The resource type of an image that is a colour ("color='#FF2F7BFF'" in a description).
inline constexpr const wchar_t* kColorResourceType = L"*COLOR*";

// Where images come from: a colour, a resource built into the executable, the resource location
// (folder or skin archive), or a plain path; decoded into premultiplied bitmaps.
class ImageLoader {
public:
    // A "*COLOR*" type makes a one-pixel image of the colour named; another type names an
    // embedded resource; no type reads the file from the resource location. When that finds
    // nothing, the name is tried as a path. Null when nothing decodes.
    static std::shared_ptr<ImageInfo> Load(const std::wstring& name, const std::wstring& type,
                                           std::uint32_t mask);
    // The bytes of the image `name` from where Load would take them (an embedded resource of
    // `type`, else the resource location, else a plain path); empty when there are none.
    static std::vector<std::uint8_t> ReadBytes(const std::wstring& name, const std::wstring& type);
    // A decoded picture as an image of `density` bitmap pixels per logical pixel; null when no
    // bitmap can be made.
    static std::shared_ptr<ImageInfo> FromDecoded(const DecodedImage& decoded, int density = 1);
    // The embedded resource of that number and type; null when nothing decodes.
    static std::shared_ptr<ImageInfo> Load(unsigned resourceId, const std::wstring& type,
                                           std::uint32_t mask);
};

} // namespace uikit
