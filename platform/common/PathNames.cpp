/*
 * Tells path separators and absolute paths apart by the rules of the system being built for. On
 * Windows, both slashes count, as do drive roots and double-separator forms; elsewhere, only a
 * leading '/' makes a path absolute.
 */
#include "platform/FileSystem.h"

namespace platform {

bool IsPathSeparator(wchar_t c)
{
#ifdef _WIN32
    return c == L'\\' || c == L'/';
#else
    return c == L'/';
#endif
}

bool IsAbsolutePath(std::wstring_view path)
{
#ifdef _WIN32
    const auto isLetter = [](wchar_t c) {
        return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
    };
    // "C:\x" counts as absolute, but "C:x" does not, because it is relative to that drive's
    // current directory.
    if (path.size() >= 3 && isLetter(path[0]) && path[1] == L':' && IsPathSeparator(path[2]))
        return true;
    // "\\server\share" and the "\\?\" forms.
    return path.size() >= 3 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]) &&
           !IsPathSeparator(path[2]);
#else
    return !path.empty() && path.front() == L'/';
#endif
}

} // namespace platform
