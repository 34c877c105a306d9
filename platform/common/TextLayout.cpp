/*
 * Steps a caret through sorted vectors of positions using binary searches: `m_Cursors` for single
 * steps, and `m_WordStarts` and `m_WordEnds` for steps by word and for the word under a position.
 * Moving forward goes to the next greater position, or to Length() past the last one; moving
 * backward goes to the previous smaller position, or to 0.
 */
#include "platform/TextLayout.h"

#include <algorithm>
#include <iterator>

// What every backend's text layout shares: steps over the caret and word positions found when
// the text was laid out.
namespace platform {

std::size_t TextLayout::Step(std::size_t at, bool forward) const
{
    return forward ? After(m_Cursors, at) : Before(m_Cursors, at);
}

std::size_t TextLayout::WordStep(std::size_t at, bool forward) const
{
    // Forward, the caret lands on the next word end; backward, it lands on the previous word
    // start.
    return forward ? After(m_WordEnds, at) : Before(m_WordStarts, at);
}

std::size_t TextLayout::After(const std::vector<std::size_t>& positions, std::size_t at) const
{
    // For example, with positions {0,1,3}, 1 steps to 3, and 3 steps to Length().
    const auto next = std::upper_bound(positions.begin(), positions.end(), at);
    return next == positions.end() ? Length() : *next;
}

std::size_t TextLayout::Before(const std::vector<std::size_t>& positions, std::size_t at)
{
    // With positions {0,1,3}, 3 steps back to 1, and 0 stays at 0.
    const auto previous = std::lower_bound(positions.begin(), positions.end(), at);
    return previous == positions.begin() ? 0 : *std::prev(previous);
}

std::pair<std::size_t, std::size_t> TextLayout::WordAt(std::size_t at) const
{
    const auto start = std::upper_bound(m_WordStarts.begin(), m_WordStarts.end(), at);
    if (start == m_WordStarts.begin())
        return {at, at};
    const std::size_t first = *std::prev(start);
    const auto end = std::upper_bound(m_WordEnds.begin(), m_WordEnds.end(), first);
    // With starts {0,6} and ends {5,11}, 3 gives {0,5}. Position 5 gives {5,5}, because it lies at
    // or past the end of the word.
    if (end == m_WordEnds.end() || *end <= at)
        return {at, at};
    return {first, *end};
}
} // namespace platform
