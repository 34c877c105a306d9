#include "platform/RegistryStore.h"

#include <windows.h>

#include <vector>

namespace platform {

namespace {

// A key path of named levels below HKEY_CURRENT_USER: no empty level (which would name the
// level above, or the root itself) and no terminator inside.
bool IsUsableKeyPath(std::wstring_view keyPath)
{
    if (keyPath.empty() || keyPath.front() == L'\\' || keyPath.back() == L'\\' ||
        keyPath.find(L"\\\\") != std::wstring_view::npos ||
        keyPath.find(L'\0') != std::wstring_view::npos)
        return false;
    return true;
}

// The key's default value has no name; it is not one of ours.
bool IsUsableName(std::wstring_view name)
{
    return !name.empty() && name.find(L'\0') == std::wstring_view::npos;
}

struct Key {
    HKEY key = nullptr;
    ~Key()
    {
        if (key != nullptr)
            RegCloseKey(key);
    }
};

} // namespace

std::optional<std::wstring> RegistryStore::ReadString(std::wstring_view keyPath,
                                                      std::wstring_view name)
{
    if (!IsUsableKeyPath(keyPath) || !IsUsableName(name))
        return std::nullopt;
    Key key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, std::wstring(keyPath).c_str(), 0, KEY_QUERY_VALUE,
                      &key.key) != ERROR_SUCCESS)
        return std::nullopt;
    const std::wstring valueName(name);
    // The value may grow between asking its size and reading it: then the size is asked again.
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key.key, valueName.c_str(), nullptr, &type, nullptr, &size);
    std::vector<wchar_t> text;
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        // Zero-filled with room for a terminator: a value written without one (its data the
        // characters alone) reads as the same text.
        text.assign(size / sizeof(wchar_t) + 1, L'\0');
        DWORD capacity = size;
        status = RegQueryValueExW(key.key, valueName.c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE*>(text.data()), &capacity);
        if (status == ERROR_SUCCESS) {
            if (type != REG_SZ && type != REG_EXPAND_SZ)
                return std::nullopt;          // not text: no value of ours
            return std::wstring(text.data()); // up to the first terminator
        }
        size = capacity;
    }
    return std::nullopt;
}

bool RegistryStore::WriteString(std::wstring_view keyPath, std::wstring_view name,
                                std::wstring_view value)
{
    if (!IsUsableKeyPath(keyPath) || !IsUsableName(name))
        return false;
    Key key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, std::wstring(keyPath).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key.key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    // The characters without a terminator, as the values of this key have always been
    // written (the readers of the key expect either form).
    const auto bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    return RegSetValueExW(key.key, std::wstring(name).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.data()), bytes) == ERROR_SUCCESS;
}

} // namespace platform
