/*
 * Makes a random version 4 GUID by filling sixteen bytes from FillRandom, setting the version and
 * variant bits, and copying them field by field in host byte order.
 */
#include "platform/Guid.h"

#include "platform/Random.h"

#include <cstring>

namespace platform {

Guid NewGuid()
{
    std::uint8_t bytes[16];
    FillRandom(bytes, sizeof bytes);
    bytes[7] =
        static_cast<std::uint8_t>((bytes[7] & 0x0F) | 0x40); // version 4 (high half of data3)
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant

    Guid guid{};
    std::memcpy(&guid.data1, bytes, 4);
    std::memcpy(&guid.data2, bytes + 4, 2);
    std::memcpy(&guid.data3, bytes + 6, 2);
    std::memcpy(guid.data4, bytes + 8, 8);
    return guid;
}

} // namespace platform
