#pragma once

#include "uikit/render/FontInfo.h"
#include "uikit/render/RenderResources.h"
#include "uikit/resources/ImageInfo.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace uikit {

// One per skinned window. This part holds the window's resource tables (images and fonts, with
// the "shared" tables of the toolkit context beside them), its default colours and fonts; the
// class-level parts (language strings, HSL) work on the current toolkit context. Used on the
// UI thread only.
// FIXME: the window half (message handling, painting, notifications, timers, the control tree)
// comes with native windows.
class UiContext;

class PaintManager : public RenderResources {
public:
    PaintManager();
    ~PaintManager();
    PaintManager(const PaintManager&) = delete;
    PaintManager& operator=(const PaintManager&) = delete;

    // Everything goes to the shared tables while this is on.
    void SetForceUseSharedRes(bool on) { m_ForceUseSharedRes = on; }
    bool IsForceUseSharedRes() const { return m_ForceUseSharedRes; }

    // Images. A name starting with a digit is a numeric resource identifier when a resource
    // type is given. An entry replaces one of the same name. Null for empty names and images
    // that can't be loaded.
    std::shared_ptr<const ImageInfo> AddImage(const std::wstring& name,
                                              const std::wstring& resourceType = {},
                                              std::uint32_t mask = 0, bool useHsl = false,
                                              bool shared = false);
    // The window's table, then the shared one.
    std::shared_ptr<const ImageInfo> GetImage(const std::wstring& name) const;
    // As GetImage; on a miss the image is added to the window's table (shared when forced).
    std::shared_ptr<const ImageInfo> GetImageEx(const std::wstring& name,
                                                const std::wstring& resourceType = {},
                                                std::uint32_t mask = 0,
                                                bool useHsl = false) override;
    void RemoveImage(const std::wstring& name, bool shared = false);
    void RemoveAllImages(bool shared = false);

    // Fonts by decimal id. The face keeps at most 31 characters; `size` is the character
    // height in pixels. Null when the font can't be made.
    const platform::Font* AddFont(int id, const std::wstring& face, int size, bool bold,
                                  bool underline, bool italic, bool shared = false);
    // The window's table, then the shared one, else the default font.
    const platform::Font* GetFont(int id) const override;
    // The first entry matching all five, window table first; null if none.
    const platform::Font* GetFont(const std::wstring& face, int size, bool bold, bool underline,
                                  bool italic) const override;
    // The matching entry, else the default font's.
    const FontInfo& GetFontInfo(int id) const override;
    const FontInfo& GetFontInfo(const platform::Font* font) const;
    void SetDefaultFont(const std::wstring& face, int size, bool bold, bool underline, bool italic,
                        bool shared = false);
    // The window's default font, else the process-wide one.
    const FontInfo& GetDefaultFontInfo() const;
    void RemoveAllFonts(bool shared = false);

    // Default colours (0xAARRGGBB), copied from the process-wide ones at construction.
    std::uint32_t GetDefaultFontColor() const { return m_DefaultFontColor; }
    std::uint32_t GetDefaultDisabledColor() const { return m_DefaultDisabledColor; }
    std::uint32_t GetDefaultLinkFontColor() const override { return m_DefaultLinkFontColor; }
    std::uint32_t GetDefaultLinkHoverFontColor() const { return m_DefaultLinkHoverFontColor; }
    std::uint32_t GetDefaultSelectedBkColor() const override { return m_DefaultSelectedBkColor; }
    void SetDefaultFontColor(std::uint32_t color) { m_DefaultFontColor = color; }
    void SetDefaultDisabledColor(std::uint32_t color) { m_DefaultDisabledColor = color; }
    void SetDefaultLinkFontColor(std::uint32_t color) { m_DefaultLinkFontColor = color; }
    void SetDefaultLinkHoverFontColor(std::uint32_t color) { m_DefaultLinkHoverFontColor = color; }
    void SetDefaultSelectedBkColor(std::uint32_t color) { m_DefaultSelectedBkColor = color; }

    // Language strings, process-wide: "%{3}" in a shown text stands for the string of id 3.
    static void AddMultiLanguageString(int id, const std::wstring& text);
    static const std::wstring* GetMultiLanguageString(int id);
    static void RemoveAllMultiLanguageStrings();
    // Replaces every token of a registered id; inserted strings are not scanned again, so a
    // string holding its own token can't make this loop.
    static std::wstring ReplaceLanguageTokens(std::wstring_view text);
    std::wstring LanguageText(std::wstring_view text) const override;

    // The process-wide hue/saturation/lightness adjustment of images added with use-HSL:
    // hue 0..359 (180 keeps it), saturation and lightness 0..200 (100 keeps them).
    static void SetHsl(bool on, int hue, int saturation, int lightness);
    static bool IsUseHsl();

    // A font as the tables hold them (MakeFontInfo).
    static std::optional<FontInfo> MakeFont(const std::wstring& face, int size, bool bold,
                                            bool underline, bool italic);

private:
    using ImageTable = std::map<std::wstring, std::shared_ptr<ImageInfo>>;
    using FontTable = std::map<int, FontInfo>;

    ImageTable& Images(bool shared);
    FontTable& Fonts(bool shared);
    const FontInfo* FindFontInfo(int id) const;

    UiContext& m_Context; // the context current at construction; it outlives the manager
    ImageTable m_Images;
    FontTable m_Fonts;
    std::optional<FontInfo> m_DefaultFont;
    bool m_ForceUseSharedRes = false;
    std::uint32_t m_DefaultFontColor;
    std::uint32_t m_DefaultDisabledColor;
    std::uint32_t m_DefaultLinkFontColor;
    std::uint32_t m_DefaultLinkHoverFontColor;
    std::uint32_t m_DefaultSelectedBkColor;
};

} // namespace uikit
