#pragma once

#include <optional>
#include <string>
#include <string_view>

// The per-user registry: string values by name under a key path such as
// "Software\\ValkoSoft\\Pelinora". Each key is one file in the user's configuration folder,
// replaced atomically on every write. Names are compared without case. On Windows it is the
// registry itself, the key path under HKEY_CURRENT_USER.
namespace platform {

class RegistryStore {
public:
#ifndef _WIN32
    // The file that holds the key's values; empty when the key path is unusable.
    static std::wstring FileOf(std::wstring_view keyPath);
#endif

    // nullopt when the key, the value or a readable store is missing: a damaged store reads as
    // "not found".
    static std::optional<std::wstring> ReadString(std::wstring_view keyPath,
                                                  std::wstring_view name);

    // A damaged store is moved aside (kept byte for byte as "<file>.damaged") before a fresh one
    // is written, so a write never destroys what was there.
    static bool WriteString(std::wstring_view keyPath, std::wstring_view name,
                            std::wstring_view value);
};

} // namespace platform
