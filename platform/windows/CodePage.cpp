#include "platform/CodePage.h"

#include "platform/Utf8.h"

#include <windows.h>

#include <climits>

namespace platform {

namespace {

// UTF-8, by the code page's number or as the system's (Windows set to use UTF-8 throughout).
bool IsUtf8(unsigned codePage)
{
    return codePage == kCodePageUtf8 || (codePage == kCodePageSystem && GetACP() == CP_UTF8);
}

} // namespace

// The C library's locale decides nothing here that callers depend on: the runtime (msvcrt)
// has no UTF-8 locale to switch to, and libraries built for Windows convert names by the
// system's code pages, which no thread setting changes. A library that needs UTF-8 names is
// asked for wide text instead.
ScopedUtf8Characters::ScopedUtf8Characters()
    : m_Locale(nullptr)
    , m_Previous(nullptr)
{
}

ScopedUtf8Characters::~ScopedUtf8Characters() = default;

std::string SystemCodeset()
{
    const UINT codePage = GetACP();
    if (codePage == CP_UTF8)
        return "UTF-8";
    return "CP" + std::to_string(codePage);
}

std::optional<std::wstring> MultiByteToWide(std::string_view bytes, unsigned codePage)
{
    // UTF-8 never refuses (invalid sequences become U+FFFD), as on Linux.
    if (IsUtf8(codePage))
        return DecodeUtf8(bytes);
    if (bytes.empty())
        return std::wstring();
    if (bytes.size() > INT_MAX)
        return std::nullopt;
    const int length = static_cast<int>(bytes.size());
    DWORD flags = MB_ERR_INVALID_CHARS;
    int needed = MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
    if (needed == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        // A few code pages (the ISO-2022 family, UTF-7) take no flags at all.
        flags = 0;
        needed = MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
    }
    if (needed <= 0)
        return std::nullopt;
    std::wstring text(static_cast<std::size_t>(needed), L'\0');
    if (MultiByteToWideChar(codePage, flags, bytes.data(), length, text.data(), needed) != needed)
        return std::nullopt;
    return text;
}

std::optional<std::string> WideToMultiByte(std::wstring_view text, unsigned codePage)
{
    if (IsUtf8(codePage))
        return EncodeUtf8(text);
    if (text.empty())
        return std::string();
    if (text.size() > INT_MAX)
        return std::nullopt;
    const int length = static_cast<int>(text.size());
    // A character the code page lacks refuses the text, instead of becoming '?' or a look-alike.
    BOOL usedDefault = FALSE;
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    BOOL* defaultUsed = &usedDefault;
    int needed =
        WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, defaultUsed);
    if (needed == 0 &&
        (GetLastError() == ERROR_INVALID_FLAGS || GetLastError() == ERROR_INVALID_PARAMETER)) {
        // The code pages that take no flags take no default-character question either.
        flags = 0;
        defaultUsed = nullptr;
        needed =
            WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
    }
    if (needed <= 0 || usedDefault)
        return std::nullopt;
    std::string narrow(static_cast<std::size_t>(needed), '\0');
    if (WideCharToMultiByte(codePage, flags, text.data(), length, narrow.data(), needed, nullptr,
                            defaultUsed) != needed ||
        usedDefault)
        return std::nullopt;
    return narrow;
}

} // namespace platform
