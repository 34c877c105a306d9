#pragma once

#include <cstdint>
#include <optional>

namespace platform {
struct Connectivity;
}

namespace Utils {

// The connectivity word: bits 0-15 the network flags, bits 16-31 the status (0 connected to
// the Internet or not probed, 1 no connectivity at all, 2 some connectivity but no Internet).
using ConnectivityProbe = std::optional<platform::Connectivity> (*)();

// Asks the platform's connectivity service; `probe` stands in for it in tests.
std::uint32_t CheckNetwork(ConnectivityProbe probe = nullptr);

} // namespace Utils
