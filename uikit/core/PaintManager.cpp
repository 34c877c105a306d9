/*
 * Implements the resource side of the paint manager: image and font tables, looked up in the
 * window's own table before the shared one of the context it was built in, plus the process-wide
 * language strings and HSL adjustment. Each manager registers itself in its context, so SetHsl can
 * recolour the images of every live window as well as the shared ones. Images added with use-HSL
 * keep their loaded pixels, and each adjustment is recomputed from that copy, so repeated changes
 * don't accumulate.
 */
#include "uikit/core/PaintManager.h"

#include "uikit/core/UiContext.h"
#include "uikit/resources/ImageLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace uikit {

namespace {

bool StartsWithDigit(const std::wstring& name)
{
    return !name.empty() && name[0] >= L'0' && name[0] <= L'9';
}

// Straight RGB (0..1) → hue (0..360), saturation, lightness (0..1), and back.
void RgbToHsl(double r, double g, double b, double& h, double& s, double& l)
{
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    // Pure red (1, 0, 0) gives high 1, low 0, l 0.5, s 1, h 0; equal channels are grey, with hue
    // and saturation 0.
    l = (high + low) / 2;
    if (high == low) {
        h = s = 0;
        return;
    }
    const double d = high - low;
    s = l > 0.5 ? d / (2 - high - low) : d / (high + low);
    // The (g < b ? 6 : 0) term keeps red-dominant hues positive: magenta (1, 0, 1) gives (0 - 1) /
    // 1 + 6 = 5, that is 300 degrees.
    if (high == r)
        h = (g - b) / d + (g < b ? 6 : 0);
    else if (high == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    h *= 60;
}

double HueToChannel(double p, double q, double t)
{
    // Wraps once into 0..1, enough for the ±1/3 offsets HslToRgb adds to a hue already in 0..1.
    t = t < 0 ? t + 1 : (t > 1 ? t - 1 : t);
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

void HslToRgb(double h, double s, double l, double& r, double& g, double& b)
{
    if (s == 0) {
        r = g = b = l;
        return;
    }
    // q and p bound the channel range for this lightness; the three channels sample one piecewise
    // curve a third of a turn apart.
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    const double t = h / 360;
    r = HueToChannel(p, q, t + 1.0 / 3);
    g = HueToChannel(p, q, t);
    b = HueToChannel(p, q, t - 1.0 / 3);
}

// Rewrites the bitmap from the pixels as loaded, adjusted by the process-wide setting.
void ApplyHsl(ImageInfo& image, const UiContext::Hsl& hsl)
{
    std::uint8_t* out = image.bitmap->Pixels();
    const std::uint8_t* in = image.originalPixels.data();
    const std::size_t count = image.originalPixels.size() / 4;
    for (std::size_t i = 0; i < count; ++i, in += 4, out += 4) {
        // The pixels are premultiplied BGRA. Each colour channel is divided by alpha for the
        // conversion and multiplied back afterwards, and fully transparent pixels are copied as
        // they are, which also avoids dividing by zero.
        const unsigned alpha = in[3];
        if (alpha == 0) {
            std::memcpy(out, in, 4);
            continue;
        }
        double h, s, l, r, g, b;
        RgbToHsl(in[2] * 1.0 / alpha, in[1] * 1.0 / alpha, in[0] * 1.0 / alpha, h, s, l);
        // Hue 180 means no shift, and adding 360 keeps fmod's argument non-negative: 10 degrees
        // with hue 0 becomes fmod(10 - 180 + 360, 360) = 190.
        h = std::fmod(h + hsl.hue - 180 + 360, 360);
        // Saturation and lightness scale by percent, 200 doubling them, then clamp to 1.
        s = std::clamp(s * hsl.saturation / 100, 0.0, 1.0);
        l = std::clamp(l * hsl.lightness / 100, 0.0, 1.0);
        HslToRgb(h, s, l, r, g, b);
        out[0] = static_cast<std::uint8_t>(std::lround(std::clamp(b, 0.0, 1.0) * alpha));
        out[1] = static_cast<std::uint8_t>(std::lround(std::clamp(g, 0.0, 1.0) * alpha));
        out[2] = static_cast<std::uint8_t>(std::lround(std::clamp(r, 0.0, 1.0) * alpha));
        out[3] = static_cast<std::uint8_t>(alpha);
    }
    image.bitmap->PixelsChanged();
}

void RestoreOrAdjust(ImageInfo& image, const UiContext::Hsl& hsl)
{
    // Images added without use-HSL are left alone. Turning HSL off copies the kept pixels back
    // unchanged.
    if (!image.useHsl || image.originalPixels.empty())
        return;
    if (hsl.on) {
        ApplyHsl(image, hsl);
    } else {
        std::memcpy(image.bitmap->Pixels(), image.originalPixels.data(),
                    image.originalPixels.size());
        image.bitmap->PixelsChanged();
    }
}

// "name@2x.ext" for "name.ext", its size taken as half its pixels; null when there is none.
std::shared_ptr<ImageInfo> LoadAtDoubleDensity(const std::wstring& name, std::uint32_t mask)
{
    const std::size_t dot = name.find_last_of(L'.');
    const std::size_t slash = name.find_last_of(L"/\\");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return nullptr;
    auto image = ImageLoader::Load(name.substr(0, dot) + L"@2x" + name.substr(dot), {}, mask);
    // A side under 2 is refused so halving can't give 0; a 64×48 @2x bitmap is reported as 32×24
    // at density 2.
    if (!image || image->width < 2 || image->height < 2)
        return nullptr;
    image->density = 2;
    image->width /= 2;
    image->height /= 2;
    return image;
}

} // namespace

PaintManager::PaintManager()
    // The process-wide defaults; a window's attributes may then change its own.
    : m_Context(UiContext::Current())
    , m_DefaultFontColor(0xFF000000)
    , m_DefaultDisabledColor(0xFFA7A6AA)
    , m_DefaultLinkFontColor(0xFF0000FF)
    , m_DefaultLinkHoverFontColor(0xFFD3215F)
    , m_DefaultSelectedBkColor(0xFFBAE4FF)
{
    // Registered so that SetHsl, walking the context's managers, reaches this window's images; the
    // destructor removes it again.
    m_Context.managers.push_back(this);
}

PaintManager::~PaintManager()
{
    // Controls tell the manager when they go, so they go while it is whole.
    m_Root.reset();
    DeleteQueuedControls();
    if (m_Window != 0)
        platform::SetAccessibleProvider(m_Window, nullptr);
    auto& managers = m_Context.managers;
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

PaintManager::ImageTable& PaintManager::Images(bool shared)
{
    // Forcing redirects every add and removal to the context's tables; lookups still try the
    // window's table first.
    return (shared || m_ForceUseSharedRes) ? m_Context.sharedImages : m_Images;
}

PaintManager::FontTable& PaintManager::Fonts(bool shared)
{
    return (shared || m_ForceUseSharedRes) ? m_Context.sharedFonts : m_Fonts;
}

// ---- images ----

std::shared_ptr<const ImageInfo> PaintManager::AddImage(const std::wstring& name,
                                                        const std::wstring& resourceType,
                                                        std::uint32_t mask, bool useHsl,
                                                        bool shared)
{
    if (name.empty())
        return nullptr;
    // A window at twice the density takes "name@2x.png" where the skin has one.
    std::shared_ptr<ImageInfo> image =
        GetImageDensity() == 2 && resourceType.empty() ? LoadAtDoubleDensity(name, mask) : nullptr;
    // With a resource type other than the colour type, a leading digit makes the name a numeric
    // id. wcstoul stops at the first non-digit, so "132" and "132.png" both load resource 132.
    if (!image && !resourceType.empty() && resourceType != kColorResourceType &&
        StartsWithDigit(name))
        image = ImageLoader::Load(static_cast<unsigned>(std::wcstoul(name.c_str(), nullptr, 10)),
                                  resourceType, mask);
    else if (!image)
        image = ImageLoader::Load(name, resourceType, mask);
    if (!image)
        return nullptr;
    image->useHsl = useHsl;
    if (useHsl) {
        // The loaded width × height × 4 bytes are kept before any adjustment, so each later SetHsl
        // starts from them, not from the adjusted bitmap.
        image->originalPixels.assign(image->bitmap->Pixels(),
                                     image->bitmap->Pixels() +
                                         static_cast<std::size_t>(image->bitmap->Width()) *
                                             image->bitmap->Height() * 4);
        if (m_Context.hsl.on)
            ApplyHsl(*image, m_Context.hsl);
    }
    Images(shared)[name] = image;
    return image;
}

int PaintManager::GetImageDensity() const
{
    const double scale = m_Window != 0 ? platform::GetWindowScale(m_Window) : 1.0;
    // No window counts as scale 1; a scale of 1.25 gives density 1, while 1.5 or 2 gives 2.
    return scale >= 1.5 ? 2 : 1;
}

void PaintManager::PutImage(const std::wstring& name, std::shared_ptr<ImageInfo> image, bool shared)
{
    if (!name.empty() && image)
        Images(shared)[name] = std::move(image);
}

std::shared_ptr<const ImageInfo> PaintManager::GetImage(const std::wstring& name) const
{
    if (auto found = m_Images.find(name); found != m_Images.end())
        return found->second;
    const auto& shared = m_Context.sharedImages;
    if (auto found = shared.find(name); found != shared.end())
        return found->second;
    return nullptr;
}

std::shared_ptr<const ImageInfo> PaintManager::GetImageEx(const std::wstring& name,
                                                          const std::wstring& resourceType,
                                                          std::uint32_t mask, bool useHsl)
{
    if (auto image = GetImage(name))
        return image;
    // The image is looked up again, which finds it in whichever table Images chose; a failed load
    // yields null.
    AddImage(name, resourceType, mask, useHsl, false);
    return GetImage(name);
}

void PaintManager::RemoveImage(const std::wstring& name, bool shared)
{
    Images(shared).erase(name);
}

void PaintManager::RemoveAllImages(bool shared)
{
    Images(shared).clear();
}

// ---- fonts ----

std::optional<FontInfo> PaintManager::MakeFont(const std::wstring& face, int size, bool bold,
                                               bool underline, bool italic)
{
    return MakeFontInfo(face, size, bold, underline, italic);
}

std::wstring PaintManager::LanguageText(std::wstring_view text) const
{
    return ReplaceLanguageTokens(text);
}

const platform::Font* PaintManager::AddFont(int id, const std::wstring& face, int size, bool bold,
                                            bool underline, bool italic, bool shared)
{
    auto info = MakeFont(face, size, bold, underline, italic);
    if (!info)
        return nullptr;
    // An id already present is overwritten; the returned pointer is the table entry's font.
    FontInfo& entry = Fonts(shared)[id] = std::move(*info);
    return entry.font.get();
}

const FontInfo* PaintManager::FindFontInfo(int id) const
{
    if (auto found = m_Fonts.find(id); found != m_Fonts.end())
        return &found->second;
    const auto& shared = m_Context.sharedFonts;
    if (auto found = shared.find(id); found != shared.end())
        return &found->second;
    return nullptr;
}

const platform::Font* PaintManager::GetFont(int id) const
{
    if (const FontInfo* info = FindFontInfo(id))
        return info->font.get();
    return GetDefaultFontInfo().font.get();
}

const platform::Font* PaintManager::GetFont(const std::wstring& face, int size, bool bold,
                                            bool underline, bool italic) const
{
    // Window table first, then the shared one, each in ascending id order, so the lowest matching
    // id of the window's table wins.
    for (const FontTable* table : {&m_Fonts, static_cast<const FontTable*>(&m_Context.sharedFonts)})
        for (const auto& [id, info] : *table)
            if (info.Matches(face, size, bold, underline, italic))
                return info.font.get();
    return nullptr;
}

const FontInfo& PaintManager::GetFontInfo(int id) const
{
    if (const FontInfo* info = FindFontInfo(id))
        return *info;
    return GetDefaultFontInfo();
}

const FontInfo& PaintManager::GetFontInfo(const platform::Font* font) const
{
    for (const FontTable* table : {&m_Fonts, static_cast<const FontTable*>(&m_Context.sharedFonts)})
        for (const auto& [id, info] : *table)
            if (info.font.get() == font)
                return info;
    return GetDefaultFontInfo();
}

void PaintManager::SetDefaultFont(const std::wstring& face, int size, bool bold, bool underline,
                                  bool italic, bool shared)
{
    auto info = MakeFont(face, size, bold, underline, italic);
    if (!info)
        return;
    if (shared)
        m_Context.defaultFont = std::move(info);
    else
        m_DefaultFont = std::move(info);
}

const FontInfo& PaintManager::GetDefaultFontInfo() const
{
    if (m_DefaultFont)
        return *m_DefaultFont;
    auto& fallback = m_Context.defaultFont;
    // The process-wide fallback is built from the platform's default font the first time any
    // manager asks, and kept in the context.
    if (!fallback) {
        FontInfo info;
        info.font = platform::Font::CreateDefault();
        info.face = info.font->Face();
        info.size = info.font->PixelSize();
        fallback = std::move(info);
    }
    return *fallback;
}

void PaintManager::RemoveAllFonts(bool shared)
{
    Fonts(shared).clear();
}

// ---- language strings ----

void PaintManager::AddMultiLanguageString(int id, const std::wstring& text)
{
    // Strings go to whichever context is current at the call, not to a manager's own context; an
    // existing id is replaced.
    UiContext::Current().languageStrings[id] = text;
}

const std::wstring* PaintManager::GetMultiLanguageString(int id)
{
    const auto& strings = UiContext::Current().languageStrings;
    const auto found = strings.find(id);
    return found == strings.end() ? nullptr : &found->second;
}

void PaintManager::RemoveAllMultiLanguageStrings()
{
    UiContext::Current().languageStrings.clear();
}

std::wstring PaintManager::ReplaceLanguageTokens(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        // With string 3 = "X", "a%{3}b" copies "a", inserts "X", resumes after the brace and
        // appends "b", giving "aXb".
        const std::size_t percent = text.find(L"%{", at);
        if (percent == std::wstring_view::npos)
            break;
        std::size_t digits = percent + 2;
        long id = 0;
        // Digits stop accumulating once id reaches 100000000, so id stays below 10^9 and fits an
        // int. A longer run isn't followed by the brace and stays as text.
        while (digits < text.size() && text[digits] >= L'0' && text[digits] <= L'9' &&
               id < 100000000) {
            id = id * 10 + (text[digits] - L'0');
            ++digits;
        }
        const std::wstring* replacement = nullptr;
        if (digits > percent + 2 && digits < text.size() && text[digits] == L'}')
            replacement = GetMultiLanguageString(static_cast<int>(id));
        if (replacement) {
            out.append(text.substr(at, percent - at));
            out.append(*replacement);
            at = digits + 1;
        } else {
            // An unmatched "%{" is copied only up to the percent sign, and scanning resumes right
            // after it, so "%{%{3}" becomes "%{X".
            out.append(text.substr(at, percent + 1 - at));
            at = percent + 1;
        }
    }
    out.append(text.substr(std::min(at, text.size())));
    return out;
}

// ---- HSL ----

void PaintManager::SetHsl(bool on, int hue, int saturation, int lightness)
{
    UiContext& context = UiContext::Current();
    // Out-of-range values are clamped: SetHsl(true, 400, -5, 300) stores hue 359, saturation 0,
    // lightness 200.
    const UiContext::Hsl wanted{on, std::clamp(hue, 0, 359), std::clamp(saturation, 0, 200),
                                std::clamp(lightness, 0, 200)};
    UiContext::Hsl& hsl = context.hsl;
    // An unchanged setting returns early, sparing the recolouring of every image below.
    if (hsl.on == wanted.on && hsl.hue == wanted.hue && hsl.saturation == wanted.saturation &&
        hsl.lightness == wanted.lightness)
        return;
    hsl = wanted;
    // Shared images first, then each registered manager's own images, each rebuilt from its kept
    // pixels or restored.
    for (auto& [name, image] : context.sharedImages)
        RestoreOrAdjust(*image, hsl);
    for (PaintManager* manager : context.managers)
        for (auto& [name, image] : manager->m_Images)
            RestoreOrAdjust(*image, hsl);
}

std::uint32_t PaintManager::AdjustColor(std::uint32_t color)
{
    const UiContext::Hsl& hsl = UiContext::Current().hsl;
    if (!hsl.on)
        return color;
    // The colour is straight 0xAARRGGBB, so no alpha division is needed, and the alpha byte is
    // carried over unchanged.
    auto channel = [&](int shift) {
        return ((color >> shift) & 0xFF) / 255.0;
    };
    double h, s, l, r, g, b;
    RgbToHsl(channel(16), channel(8), channel(0), h, s, l);
    h = std::fmod(h + hsl.hue - 180 + 360, 360);
    s = std::clamp(s * hsl.saturation / 100, 0.0, 1.0);
    l = std::clamp(l * hsl.lightness / 100, 0.0, 1.0);
    HslToRgb(h, s, l, r, g, b);
    auto byte = [](double v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return (color & 0xFF000000u) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

bool PaintManager::IsUseHsl()
{
    return UiContext::Current().hsl.on;
}

} // namespace uikit
