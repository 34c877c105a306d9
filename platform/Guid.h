#pragma once

#include <cstdint>

namespace platform {

struct Guid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

// A random (version 4) GUID.
Guid NewGuid();

} // namespace platform
