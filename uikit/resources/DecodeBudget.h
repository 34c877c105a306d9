#pragma once

#include "uikit/resources/DecodeLimits.h"

#include <cstdint>

namespace uikit {

// What one decode may still spend: the caller's limits within the decoders' own caps. The
// decoders ask it about a picture's size before allocating the picture, and about the time as
// they go.
class DecodeBudget {
public:
    explicit DecodeBudget(const DecodeLimits& limits);

    // Whether a picture of that size may be decoded (both sides at least 1).
    bool Allows(std::int64_t width, std::int64_t height) const;
    bool OutOfTime() const;

    int MaxDimension() const { return m_MaxDimension; }

private:
    int m_MaxDimension;
    std::uint64_t m_MaxPixels;
    std::optional<std::chrono::steady_clock::time_point> m_Deadline;
};

} // namespace uikit
