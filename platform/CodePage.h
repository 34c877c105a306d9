#pragma once

#include <optional>
#include <string>
#include <string_view>

// Conversions between wide text and narrow code pages, numbered as on Windows.
namespace platform {

// The system's narrow code page: the locale's codeset; on Windows the ANSI code page.
inline constexpr unsigned kCodePageSystem = 0;
inline constexpr unsigned kCodePageUtf8 = 65001;

// nullopt when the code page is unknown or the text can't be converted (a byte sequence the
// code page lacks, or a character it has no byte for: no look-alike is put in). UTF-8 (65001,
// and the system code page when it is UTF-8 or, on Linux, plain ASCII) never refuses: invalid
// sequences become U+FFFD.
std::optional<std::wstring> MultiByteToWide(std::string_view bytes, unsigned codePage);
std::optional<std::string> WideToMultiByte(std::wstring_view text, unsigned codePage);

// The codeset that code page 0 stands for, e.g. "UTF-8" or "GB2312"; Windows: "CP936".
std::string SystemCodeset();

// While it lives, the calling thread converts characters as UTF-8 whatever the process's
// locale: for libraries that convert names through the C library's locale. It does nothing on
// Windows, whose C runtime has no UTF-8 locale: there such a library is asked for wide text.
class ScopedUtf8Characters {
public:
    ScopedUtf8Characters();
    ~ScopedUtf8Characters(); // NOLINT(performance-trivially-destructible): it is not on Linux
    ScopedUtf8Characters(const ScopedUtf8Characters&) = delete;
    ScopedUtf8Characters& operator=(const ScopedUtf8Characters&) = delete;

private:
    [[maybe_unused]] void* m_Locale; // Linux only
    [[maybe_unused]] void* m_Previous;
};

} // namespace platform
