#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Blobs built into the executable, found by type and by a numeric identifier or a name.
// Types and names compare without regard to the case of a-z.
namespace platform {

struct EmbeddedResource {
    const wchar_t* type;
    unsigned id;         // 0 for a named resource
    const wchar_t* name; // null for a numbered one
    const std::uint8_t* data;
    std::size_t size;
};

// Adds a table; the table and everything it points to MUST live for the rest of the process.
// Later tables win over earlier ones for the same type and identifier.
void RegisterEmbeddedResources(std::span<const EmbeddedResource> table);

// The bytes of a resource, or an empty span when there is none.
std::span<const std::uint8_t> FindEmbeddedResource(std::wstring_view type, unsigned id);
std::span<const std::uint8_t> FindEmbeddedResource(std::wstring_view type, std::wstring_view name);

} // namespace platform
