/*
 * Parses an image description made of key='value' pairs into ImageDescription fields, looking up
 * each key in a table of small setter functions. A text that isn't such pairs stays whole as the
 * image name, and parsing stops at the first pair that doesn't parse, keeping what earlier pairs
 * set.
 */
#include "uikit/render/ImageDescription.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/resources/ImageLoader.h"

#include <cwchar>
#include <utility>

namespace uikit {

namespace {

// Every control character and the space count as blanks, but NUL does not.
bool IsBlank(wchar_t c)
{
    return c != L'\0' && c <= L' ';
}

using AttributeSetter = void (*)(ImageDescription&, std::wstring_view);

// What each key of a description sets. The template for the controls' attribute tables: a key,
// then a small function that parses its value and sets it.
constexpr std::pair<std::wstring_view, AttributeSetter> kAttributes[] = {
    {L"file",
     [](ImageDescription& d, std::wstring_view v) {
         d.name = v;
     }},
    {L"res",
     [](ImageDescription& d, std::wstring_view v) {
         d.name = v;
         d.usesResourceType = true;
     }},
    {L"restype",
     [](ImageDescription& d, std::wstring_view v) {
         d.resourceType = v;
     }},
    {L"color",
     [](ImageDescription& d, std::wstring_view v) {
         d.name = v;
         // Names a colour instead of an image, under a fixed resource type. A later "file" or
         // "res" replaces the name.
         d.resourceType = kColorResourceType;
         d.usesResourceType = true;
     }},
    {L"dest",
     [](ImageDescription& d, std::wstring_view v) {
         d.dest = ParseRect(v);
     }},
    {L"source",
     [](ImageDescription& d, std::wstring_view v) {
         d.source = ParseRect(v);
         d.hasSource = true;
     }},
    {L"corner",
     [](ImageDescription& d, std::wstring_view v) {
         d.corner = ParseRect(v);
     }},
    {L"scale9",
     [](ImageDescription& d, std::wstring_view v) {
         // Same field as "corner": whichever of the two keys comes later wins.
         d.corner = ParseRect(v);
     }},
    {L"mask",
     [](ImageDescription& d, std::wstring_view v) {
         d.mask = ParseColor(v);
     }},
    {L"fade",
     [](ImageDescription& d, std::wstring_view v) {
         std::size_t digits = 0;
         const std::int64_t fade = ReadNumber(v, digits, 10);
         // The value is clamped to 0..255: "300" gives 255 and "-5" gives 0.
         d.fade = static_cast<std::uint8_t>(fade < 0 ? 0 : (fade > 255 ? 255 : fade));
     }},
    {L"hole",
     [](ImageDescription& d, std::wstring_view v) {
         d.hole = ParseBool(v);
     }},
    {L"xtiled",
     [](ImageDescription& d, std::wstring_view v) {
         d.xTiled = ParseBool(v);
     }},
    {L"ytiled",
     [](ImageDescription& d, std::wstring_view v) {
         d.yTiled = ParseBool(v);
     }},
    {L"hsl",
     [](ImageDescription& d, std::wstring_view v) {
         d.hsl = ParseBool(v);
     }},
};

// Unknown keys are passed over.
const AttributeSetter* FindSetter(std::wstring_view key)
{
    // A linear scan that takes the first key equal to the given one. Keys must match exactly, case
    // included.
    for (const auto& [name, set] : kAttributes)
        if (name == key)
            return &set;
    return nullptr;
}

} // namespace

ImageDescription ParseImageDescription(std::wstring_view text)
{
    // A plain image name is the whole description; pairs, when they parse, say more.
    ImageDescription description;
    // "a.png" reads a key, finds no '=', and stops, which leaves the name as the whole text.
    // "file='a.png' fade='128'" replaces it with "a.png".
    description.name = text;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        const std::size_t keyStart = at;
        // A key ends at '=' or a blank.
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
        // A value ends at the next quote and has no escape, so it can't contain a quote.
        const std::size_t close = text.find(L'\'', at);
        if (close == std::wstring_view::npos)
            break;
        const std::wstring_view value = text.substr(at, close - at);
        at = close + 1;

        // An unknown key still uses up its pair, so parsing goes on after it.
        if (const AttributeSetter* set = FindSetter(key))
            (*set)(description, value);
        // Another pair must follow a blank.
        if (at < text.size() && text[at] != L' ')
            break;
    }
    return description;
}

} // namespace uikit
