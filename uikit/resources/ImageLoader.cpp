/*
 * Builds ImageInfo values from the places an image can come from. A colour named in a description
 * becomes a 1 x 1 bitmap directly. Names and resource numbers have their bytes read and passed to
 * DecodeImage, and FromDecoded copies the premultiplied BGRA result into a platform bitmap. Each
 * Load records the resource type and the given mask on what it returns.
 */
#include "uikit/resources/ImageLoader.h"

#include "platform/EmbeddedResources.h"
#include "platform/FileSystem.h"
#include "uikit/attributes/AttributeParsers.h"
#include "uikit/resources/ImageDecoder.h"
#include "uikit/resources/ResourceLocation.h"

#include <cstring>
#include <vector>

namespace uikit {

namespace {

// Images are read whole before decoding; nothing the toolkit draws comes near this.
constexpr std::size_t kMaxImageFileBytes = 64u << 20;

std::shared_ptr<ImageInfo> Decode(const std::uint8_t* data, std::size_t size, std::uint32_t mask)
{
    // Default limits apply, and the mask is applied here, during premultiplication, before any
    // bitmap exists.
    const auto decoded = DecodeImage(data, size, mask);
    auto image = decoded ? ImageLoader::FromDecoded(*decoded) : nullptr;
    if (image)
        image->mask = mask;
    return image;
}

} // namespace

std::shared_ptr<ImageInfo> ImageLoader::FromDecoded(const DecodedImage& decoded, int density)
{
    auto bitmap = platform::Bitmap::Create(decoded.width, decoded.height);
    if (!bitmap)
        return nullptr;
    // The decoded bytes are copied as they are, already in BGRA order, and PixelsChanged follows
    // the write.
    std::memcpy(bitmap->Pixels(), decoded.pixels.data(), decoded.pixels.size());
    bitmap->PixelsChanged();
    auto image = std::make_shared<ImageInfo>();
    image->bitmap = std::move(bitmap);
    image->density = density;
    // Integer division: a 201-pixel-wide picture at density 2 is 100 logical pixels wide.
    image->width = decoded.width / density;
    image->height = decoded.height / density;
    image->hasAlpha = decoded.hasAlpha;
    return image;
}

std::shared_ptr<ImageInfo> ImageLoader::Load(const std::wstring& name, const std::wstring& type,
                                             std::uint32_t mask)
{
    if (type == kColorResourceType) {
        const std::uint32_t color = ParseColor(name);
        auto bitmap = platform::Bitmap::Create(1, 1);
        if (!bitmap)
            return nullptr;
        // The colour is premultiplied once and written as the only pixel; hasAlpha below is judged
        // from the straight alpha.
        const std::uint32_t premultiplied = PremultiplyColor(color);
        std::memcpy(bitmap->Pixels(), &premultiplied, 4);
        bitmap->PixelsChanged();
        auto image = std::make_shared<ImageInfo>();
        image->bitmap = std::move(bitmap);
        image->width = image->height = 1;
        image->hasAlpha = (color >> 24) < 255;
        image->resourceType = type;
        image->mask = mask;
        return image;
    }

    // Empty bytes reach DecodeImage as no known format and give null.
    const std::vector<std::uint8_t> bytes = ReadBytes(name, type);
    auto image = Decode(bytes.data(), bytes.size(), mask);
    if (image)
        image->resourceType = type;
    return image;
}

std::vector<std::uint8_t> ImageLoader::ReadBytes(const std::wstring& name, const std::wstring& type)
{
    std::vector<std::uint8_t> bytes;
    if (!type.empty()) {
        const auto resource = platform::FindEmbeddedResource(type, name);
        bytes.assign(resource.begin(), resource.end());
    } else {
        // Files from the resource location are read under the same 64 MiB cap as plain paths.
        ResourceLocation::Read(name, kMaxImageFileBytes, bytes);
    }
    // Reached after either branch, so a typed name with no embedded resource is also tried as a
    // path.
    if (bytes.empty()) {
        if (const auto file = platform::ReadFileBytes(name, kMaxImageFileBytes))
            bytes.assign(file->begin(), file->end());
    }
    return bytes;
}

std::shared_ptr<ImageInfo> ImageLoader::Load(unsigned resourceId, const std::wstring& type,
                                             std::uint32_t mask)
{
    const auto resource = platform::FindEmbeddedResource(type, resourceId);
    // The resource's bytes are decoded without going through ReadBytes, so there is no fallback to
    // a path.
    auto image = Decode(resource.data(), resource.size(), mask);
    if (image)
        image->resourceType = type;
    return image;
}

} // namespace uikit
