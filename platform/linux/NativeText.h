#pragma once

#include <string>
#include <string_view>

// Internal to the Linux backend: wide text <-> the bytes the system takes (paths, names,
// environment), in the system code page.
namespace platform::linux_backend {

std::string ToNative(std::wstring_view text);
std::wstring FromNative(std::string_view bytes);

} // namespace platform::linux_backend
