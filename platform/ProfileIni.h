#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Private-profile INI files with the semantics Windows programs rely on: section and key names
// compared without case, blanks around keys and values trimmed, one pair of surrounding quotes
// stripped, the first of duplicate sections and keys wins, lines without "=" are not keys.
// Files are UTF-8 (a BOM is skipped; invalid bytes read as U+FFFD) or UTF-16LE with a BOM.
namespace platform {

// Files larger than this are treated as unreadable.
inline constexpr std::size_t kMaxProfileFileBytes = 16u << 20;

// The value, cut to bufferChars - 1 characters; `defaultValue` (without trailing blanks) when
// the file, the section or the key is missing.
std::wstring GetProfileString(const std::wstring& path, std::wstring_view section,
                              std::wstring_view key, std::wstring_view defaultValue,
                              std::size_t bufferChars);

// Decimal with optional blanks and sign, digits up to the first other character; 0 when the
// value does not start with a number; `defaultValue` when the key is missing or empty.
int GetProfileInt(const std::wstring& path, std::wstring_view section, std::wstring_view key,
                  int defaultValue);

// Creates the file, the section and the key as needed and keeps every other line byte for byte.
// Atomic, and serialised within the process. False (nothing written) when the file can't be
// read or written, or a name or the value would break the line structure.
bool WriteProfileString(const std::wstring& path, std::wstring_view section, std::wstring_view key,
                        std::wstring_view value);

// The parsing underneath, on file content already read.
std::optional<std::wstring> LookupProfileValue(std::string_view fileBytes,
                                               std::wstring_view section, std::wstring_view key);
std::optional<std::string> SetProfileValue(std::string_view fileBytes, std::wstring_view section,
                                           std::wstring_view key, std::wstring_view value);

} // namespace platform
