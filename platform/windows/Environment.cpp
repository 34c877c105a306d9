#include "platform/Environment.h"

#include <windows.h>

#include <shellapi.h>

namespace platform {

std::optional<std::wstring> GetEnvironmentValue(const std::wstring& name)
{
    std::wstring value(256, L'\0');
    while (true) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            return std::wstring(); // set, and empty
        }
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length); // the size it needs, its terminator included
    }
}

bool SetEnvironmentValue(const std::wstring& name, const std::wstring& value)
{
    return SetEnvironmentVariableW(name.c_str(), value.c_str()) != 0;
}

bool UnsetEnvironmentValue(const std::wstring& name)
{
    // Unsetting what is not set is no failure, as with unsetenv.
    return SetEnvironmentVariableW(name.c_str(), nullptr) != 0 ||
           GetLastError() == ERROR_ENVVAR_NOT_FOUND;
}

std::vector<std::wstring> CommandLineArguments()
{
    std::vector<std::wstring> arguments;
    int count = 0;
    wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (list == nullptr)
        return arguments;
    for (int i = 0; i < count; ++i)
        arguments.emplace_back(list[i]);
    LocalFree(list);
    return arguments;
}

void HardenLibrarySearch()
{
    // Every later load by name searches System32 only; the empty DLL directory also takes the
    // current folder out of the search of any load that still uses the old order.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetDllDirectoryW(L"");
}

std::uint32_t CurrentProcessId()
{
    return static_cast<std::uint32_t>(GetCurrentProcessId());
}

std::uint32_t CurrentThreadId()
{
    return static_cast<std::uint32_t>(GetCurrentThreadId());
}

} // namespace platform
