#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace uikit {

// The largest picture side the decoders accept, whatever a caller asks for.
inline constexpr int kMaxImageDimension = 8192;

// How much a picture may cost to decode. Sizes are checked against the file's header before
// anything of the picture's size is allocated; the deadline is checked as decoding goes (row by
// row, scan by scan, frame by frame). Limits above the decoders' own caps count as those caps.
struct DecodeLimits {
    int maxDimension = kMaxImageDimension;                         // per side
    std::uint64_t maxPixels = 8192ull * 8192ull;                   // width * height
    std::optional<std::chrono::steady_clock::time_point> deadline; // give up after this
};

} // namespace uikit
