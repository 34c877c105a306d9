#pragma once

// Rectangles in pixels: left and top inside, right and bottom outside.
namespace platform {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

// The overlap of two rectangles; empty (all zero) when they do not overlap.
Rect Intersect(const Rect& a, const Rect& b);

} // namespace platform
