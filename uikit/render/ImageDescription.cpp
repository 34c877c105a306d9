#include "uikit/render/ImageDescription.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/resources/ImageLoader.h"

#include <cwchar>

namespace {

bool IsBlank(wchar_t c)
{
    return c != L'\0' && c <= L' ';
}

int ClampInt(long value)
{
    constexpr long kLimit = 1L << 24;
    return static_cast<int>(value > kLimit ? kLimit : (value < -kLimit ? -kLimit : value));
}

} // namespace

ImageDescription::Rect ParseRect(std::wstring_view text)
{
    // "left,top,right,bottom": each number read as far as it goes, one separator skipped.
    ImageDescription::Rect rect;
    int* parts[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
    std::size_t at = 0;
    for (int* part : parts) {
        *part = ClampInt(ReadNumber(text, at, 10));
        if (at < text.size())
            ++at;
    }
    return rect;
}

ImageDescription ParseImageDescription(std::wstring_view text)
{
    // A plain image name is the whole description; pairs, when they parse, say more.
    ImageDescription description;
    description.name = text;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        const std::size_t keyStart = at;
        while (at < text.size() && text[at] != L'=' && !IsBlank(text[at]))
            ++at;
        const std::wstring_view key = text.substr(keyStart, at - keyStart);
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        if (at >= text.size() || text[at++] != L'=')
            break;
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        if (at >= text.size() || text[at++] != L'\'')
            break;
        const std::size_t close = text.find(L'\'', at);
        if (close == std::wstring_view::npos)
            break;
        const std::wstring_view value = text.substr(at, close - at);
        at = close + 1;

        if (key == L"file") {
            description.name = value;
        } else if (key == L"res") {
            description.name = value;
            description.usesResourceType = true;
        } else if (key == L"restype") {
            description.resourceType = value;
        } else if (key == L"color") {
            description.name = value;
            description.resourceType = kColorResourceType;
            description.usesResourceType = true;
        } else if (key == L"dest") {
            description.dest = ParseRect(value);
        } else if (key == L"source") {
            description.source = ParseRect(value);
            description.hasSource = true;
        } else if (key == L"corner" || key == L"scale9") {
            description.corner = ParseRect(value);
        } else if (key == L"mask") {
            description.mask = ParseColor(value);
        } else if (key == L"fade") {
            std::size_t digits = 0;
            const long fade = ReadNumber(value, digits, 10);
            description.fade = static_cast<std::uint8_t>(fade < 0 ? 0 : (fade > 255 ? 255 : fade));
        } else if (key == L"hole") {
            description.hole = value == L"true";
        } else if (key == L"xtiled") {
            description.xTiled = value == L"true";
        } else if (key == L"ytiled") {
            description.yTiled = value == L"true";
        } else if (key == L"hsl") {
            description.hsl = value == L"true";
        }
        // Another pair must follow a blank.
        if (at < text.size() && text[at] != L' ')
            break;
    }
    return description;
}
