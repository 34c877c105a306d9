/*
 * Turns a caller's limits into one decode's budget, capped at 8192 per side and 8192 x 8192
 * pixels, and answers the decoders' size and deadline questions.
 */
#include "uikit/resources/DecodeBudget.h"

#include <algorithm>

namespace uikit {

namespace {

constexpr std::uint64_t kMaxImagePixels =
    std::uint64_t{kMaxImageDimension} * std::uint64_t{kMaxImageDimension};

} // namespace

// A negative maxDimension clamps to 0, which makes Allows refuse every size.
DecodeBudget::DecodeBudget(const DecodeLimits& limits)
    : m_MaxDimension(std::clamp(limits.maxDimension, 0, kMaxImageDimension))
    , m_MaxPixels(std::min(limits.maxPixels, kMaxImagePixels))
    , m_Deadline(limits.deadline)
{
}

bool DecodeBudget::Allows(std::int64_t width, std::int64_t height) const
{
    // The pixel product is taken in 64 bits, so 8192 x 8192 cannot overflow.
    return width > 0 && height > 0 && width <= m_MaxDimension && height <= m_MaxDimension &&
           static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= m_MaxPixels;
}

bool DecodeBudget::OutOfTime() const
{
    // Without a deadline the budget never runs out of time.
    return m_Deadline && std::chrono::steady_clock::now() >= *m_Deadline;
}

} // namespace uikit
