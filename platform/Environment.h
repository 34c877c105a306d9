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

// Keeps libraries from being looked up relative to the current folder. Linux: empty and
// relative entries leave LD_LIBRARY_PATH. Windows: libraries loaded by name come from System32
// alone (neither the current folder nor PATH is searched).
void HardenLibrarySearch();
// A ':'-separated search path (LD_LIBRARY_PATH) without its empty and relative entries.
std::string HardenedLibraryPath(std::string_view searchPath);

std::uint32_t CurrentProcessId();
std::uint32_t CurrentThreadId();

} // namespace platform
