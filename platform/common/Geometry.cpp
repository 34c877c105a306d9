/*
 * Intersects and unites rectangles, treating an empty rectangle as having no area at all.
 */
#include "platform/Geometry.h"

#include <algorithm>

namespace platform {

Rect Intersect(const Rect& a, const Rect& b)
{
    const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    // Disjoint inputs give an inverted rectangle: for example, lefts 0 and 20 with rights 10 and
    // 30 give left 20 and right 10. That result is replaced by a default Rect.
    return r.IsEmpty() ? Rect{} : r;
}

Rect Union(const Rect& a, const Rect& b)
{
    // An empty side is ignored, so a default Rect does not stretch the union out to its own
    // corner.
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

} // namespace platform
