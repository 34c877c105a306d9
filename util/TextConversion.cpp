/*
 * Thin wrappers over the platform converters that cut input at its first NUL and turn a refused
 * conversion into an empty string.
 */
#include "util/TextConversion.h"

#include "platform/CodePage.h"

std::wstring ToWide(std::string_view text, unsigned codePage)
{
    text = text.substr(0, text.find('\0'));
    return platform::MultiByteToWide(text, codePage).value_or(std::wstring());
}

std::string ToNarrow(std::wstring_view text, unsigned codePage)
{
    text = text.substr(0, text.find(L'\0'));
    return platform::WideToMultiByte(text, codePage).value_or(std::string());
}

std::filesystem::path PathFromUtf8(std::string_view path)
{
    // The bytes are copied into a u8string so the path constructor reads them as UTF-8.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}
