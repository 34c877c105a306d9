#pragma once

#include "platform/Drawing.h"
#include "uikit/render/FontInfo.h"
#include "uikit/resources/ImageInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace uikit {

// What drawing asks of the window it draws for: its fonts, its images, its default colours and
// the language strings. The paint manager provides it; drawing knows nothing else of it.
class RenderResources {
public:
    // The font of that id, with the window's fallbacks; never null.
    virtual const platform::Font* GetFont(int id) const = 0;
    // The first font matching all five; null when none.
    virtual const platform::Font* GetFont(const std::wstring& face, int size, bool bold,
                                          bool underline, bool italic) const = 0;
    virtual const FontInfo& GetFontInfo(int id) const = 0;
    // The image of that name, loaded and kept on a miss; null when it can't be loaded.
    virtual std::shared_ptr<const ImageInfo> GetImageEx(const std::wstring& name,
                                                        const std::wstring& resourceType,
                                                        std::uint32_t mask, bool useHsl) = 0;
    virtual std::uint32_t GetDefaultLinkFontColor() const = 0;
    // The colour of the link under the mouse.
    virtual std::uint32_t GetDefaultLinkHoverFontColor() const = 0;
    virtual std::uint32_t GetDefaultSelectedBkColor() const = 0;
    // `text` with its language tokens replaced by their strings.
    virtual std::wstring LanguageText(std::wstring_view text) const = 0;

protected:
    ~RenderResources() = default;
};

} // namespace uikit
