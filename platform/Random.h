#pragma once

#include <cstddef>
#include <cstdint>

// Unpredictable values from the system's generator, for names others must not guess (temporary
// files, request tokens) and for seeds.
namespace platform {

void FillRandom(void* bytes, std::size_t size);

inline std::uint64_t RandomNumber()
{
    std::uint64_t value = 0;
    FillRandom(&value, sizeof value);
    return value;
}

} // namespace platform
