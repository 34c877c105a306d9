#pragma once

#include <string_view>

namespace platform {

// Names of INI sections and keys, registry values and archive entries match as on Windows,
// without regard to the case of A-Z.
template <typename Char>
bool EqualNamesIgnoringCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b)
{
    auto fold = [](Char c) {
        return (c >= Char('A') && c <= Char('Z')) ? Char(c - Char('A') + Char('a')) : c;
    };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

inline bool EqualNamesIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    return EqualNamesIgnoringCase<wchar_t>(a, b);
}

inline bool EqualNamesIgnoringCase(std::string_view a, std::string_view b)
{
    return EqualNamesIgnoringCase<char>(a, b);
}

} // namespace platform
