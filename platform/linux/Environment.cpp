/*
 * Linux bodies of the platform's environment and process queries. Wide strings become native bytes
 * through the system code page, or through UTF-8 when that conversion gives no result. Every
 * function here passes its names, values and arguments through that pair of conversions.
 * Command-line arguments are read back from /proc/self/cmdline.
 */
#include "platform/Environment.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/linux/NativeText.h"
#include "platform/Utf8.h"

#include <cstdlib>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace linux_backend {

// Falling back to UTF-8 means a string is always returned, even for characters the code page
// cannot hold.
std::string ToNative(std::wstring_view text)
{
    if (auto narrow = WideToMultiByte(text, kCodePageSystem))
        return *narrow;
    return EncodeUtf8(text);
}

std::wstring FromNative(std::string_view bytes)
{
    if (auto wide = MultiByteToWide(bytes, kCodePageSystem))
        return *wide;
    return DecodeUtf8(bytes);
}

} // namespace linux_backend

using linux_backend::FromNative;
using linux_backend::ToNative;

std::optional<std::wstring> GetEnvironmentValue(const std::wstring& name)
{
    const char* value = std::getenv(ToNative(name).c_str());
    if (value == nullptr)
        return std::nullopt;
    return FromNative(value);
}

bool SetEnvironmentValue(const std::wstring& name, const std::wstring& value)
{
    return setenv(ToNative(name).c_str(), ToNative(value).c_str(), 1) == 0;
}

bool UnsetEnvironmentValue(const std::wstring& name)
{
    return unsetenv(ToNative(name).c_str()) == 0;
}

std::vector<std::wstring> CommandLineArguments()
{
    std::vector<std::wstring> arguments;
    // The file holds each argument followed by a NUL, and it is read only if it is at most 4 MiB
    // (1 << 22). For example, "a\0bc\0" gives "a" and "bc": the final NUL adds no empty argument,
    // and a missing final NUL still keeps the last piece.
    const auto bytes = ReadFileBytes(L"/proc/self/cmdline", 1u << 22);
    if (!bytes)
        return arguments;
    std::string_view rest = *bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        arguments.push_back(FromNative(rest.substr(0, end)));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return arguments;
}

void HardenLibrarySearch()
{
    // The loader has read the variable already; cleaning it still protects every library the
    // process loads later by name and every child process it starts.
    const char* current = std::getenv("LD_LIBRARY_PATH");
    if (current == nullptr)
        return;
    const std::string hardened = HardenedLibraryPath(current);
    // When nothing is left, the variable is removed; an unchanged value is not written back.
    if (hardened.empty())
        unsetenv("LD_LIBRARY_PATH");
    else if (hardened != current)
        setenv("LD_LIBRARY_PATH", hardened.c_str(), 1);
}

std::uint32_t CurrentProcessId()
{
    return static_cast<std::uint32_t>(getpid());
}

std::uint32_t CurrentThreadId()
{
    // This is the kernel's thread id, which equals the process id only on the main thread.
    return static_cast<std::uint32_t>(syscall(SYS_gettid));
}

} // namespace platform
