#pragma once

#include <string_view>

namespace platform {

// Names of INI sections and keys and of registry values match as on Windows, without regard to
// the case of A-Z.
inline bool EqualNamesIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    auto fold = [](wchar_t c) {
        return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c;
    };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

} // namespace platform
