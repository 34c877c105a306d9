#include "platform/Guid.h"

#include "platform/Random.h"

#include <windows.h>

#include <cstring>
#include <objbase.h>

namespace platform {

Guid NewGuid()
{
    GUID created{};
    Guid guid{};
    if (SUCCEEDED(CoCreateGuid(&created))) {
        guid.data1 = created.Data1;
        guid.data2 = created.Data2;
        guid.data3 = created.Data3;
        std::memcpy(guid.data4, created.Data4, sizeof guid.data4);
        return guid;
    }
    // CoCreateGuid fails only without memory or entropy; a version 4 GUID from the system's
    // other generator is still unique.
    FillRandom(&guid, sizeof guid);
    guid.data3 = static_cast<std::uint16_t>((guid.data3 & 0x0FFF) | 0x4000);
    guid.data4[0] = static_cast<std::uint8_t>((guid.data4[0] & 0x3F) | 0x80);
    return guid;
}

} // namespace platform
