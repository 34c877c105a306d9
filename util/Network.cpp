/*
 * Folds the platform probe's outcome into one word, with the status in the high half and the flags
 * in the low half.
 */
#include "util/Network.h"

#include "platform/SystemInfo.h"
#include "util/Log.h"

namespace Utils {

std::uint32_t CheckNetwork()
{
    const std::optional<platform::Connectivity> connectivity = platform::ProbeConnectivity();
    if (!connectivity)
        return 0; // the probe did not run
    // Only the low 16 bits are kept, so flags never spill into the status. For example, flags 3
    // without Internet give 0x00020003.
    const std::uint32_t flags = connectivity->flags & 0xFFFF;
    if (flags == 0) {
        LogRaw(L"GetConnectivity %d", static_cast<int>(flags));
        return 0x00010000;
    }
    if (!connectivity->connectedToInternet) {
        LogRaw(L"get_IsConnectedToInternet:%d", 0);
        return 2u * 65536u + flags;
    }
    return flags;
}

} // namespace Utils
