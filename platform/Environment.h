#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::optional<std::wstring> GetEnvironmentValue(const std::wstring& name);
bool SetEnvironmentValue(const std::wstring& name, const std::wstring& value);
bool UnsetEnvironmentValue(const std::wstring& name);

// The arguments the process was started with, the program path first.
std::vector<std::wstring> CommandLineArguments();

// Drops empty and relative entries from the dynamic library search path, so that no library
// is ever looked up relative to the current folder.
void HardenLibrarySearch();
std::string HardenedLibraryPath(std::string_view searchPath);

std::uint32_t CurrentProcessId();
std::uint32_t CurrentThreadId();

} // namespace platform
