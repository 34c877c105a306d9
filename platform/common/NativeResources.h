#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// The executable's own resources (Windows): by number when `name` is empty, else by name. An
// icon is the image of its group's first entry. Empty when there is none.
std::span<const std::uint8_t> FindNativeResource(std::wstring_view type, unsigned id,
                                                 std::wstring_view name);

} // namespace platform
