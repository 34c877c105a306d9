#pragma once

#include <cstddef>
#include <string>
#include <utility>

// Internal to the platform layer: the mnemonic prefixes of drawn text, the same on every
// system.
namespace platform {

// Removes the "&" marks of mnemonic prefixes: "&&" is one "&", "&x" is x underlined. Returns
// the index of the (last) underlined character in the result, or npos.
inline std::size_t StripPrefixes(std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    std::size_t underlined = std::wstring::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != L'&')
                underlined = out.size();
        }
        out.push_back(text[i]);
    }
    text = std::move(out);
    return underlined;
}

} // namespace platform
