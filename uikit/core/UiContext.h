#pragma once

#include "uikit/render/FontInfo.h"
#include "uikit/resources/ImageInfo.h"
#include "uikit/resources/ResourceLocation.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace uikit {

class PaintManager;

// The toolkit's process-wide state in one object: the images and fonts shared by every window,
// the process-wide default font, the language strings, the HSL adjustment, the resource location
// and the list of live paint managers. The application owns one for its run; a test makes a
// fresh one instead of resetting anything.
//
// Contexts nest: a new one becomes current at once, and the one it replaced is current again
// when it goes (they must end in the reverse order of their making). Without any, a context of
// the process's own serves. The class-level accessors of PaintManager and ResourceLocation work
// on the current context. UI thread only.
class UiContext {
public:
    UiContext();
    ~UiContext();
    UiContext(const UiContext&) = delete;
    UiContext& operator=(const UiContext&) = delete;

    static UiContext& Current();

    struct Hsl {
        bool on = false;
        int hue = 180;
        int saturation = 100;
        int lightness = 100;
    };

    std::map<std::wstring, std::shared_ptr<ImageInfo>> sharedImages;
    std::map<int, FontInfo> sharedFonts;
    std::optional<FontInfo> defaultFont;
    std::map<int, std::wstring> languageStrings;
    std::map<std::wstring, std::wstring, std::less<>> defaultAttributes; // by class name
    std::vector<PaintManager*> managers; // registered by each manager for its lifetime
    Hsl hsl;
    ResourceLocationState location;

private:
    UiContext* m_Previous = nullptr;
};

} // namespace uikit
