#pragma once

#include <cstdint>

namespace Utils {

// Asks the platform's connectivity service for the connectivity word: bits 0-15 the network
// flags, bits 16-31 the status (0 connected to the Internet or not probed, 1 no connectivity
// at all, 2 some connectivity but no Internet). May block for a few seconds: call it on a
// worker.
std::uint32_t CheckNetwork();

} // namespace Utils
