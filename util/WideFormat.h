#pragma once

#include <cstdarg>
#include <cstddef>

namespace util {

// Formats like the C library's swprintf: "%ls" is a wide string, "%s" a narrow UTF-8 string.
// Writes at most capacity - 1 characters and a terminator into `out`, or only measures when
// `out` is null. Returns the full formatted length without the terminator, whatever the
// capacity, so one pass measures and a second one fills an exactly sized buffer.
//
// It never fails: "%n" writes nothing, an unknown directive is copied as it stands, and field
// widths and precisions above kMaxFieldWidth are clamped to it.
std::size_t FormatWideV(wchar_t* out, std::size_t capacity, const wchar_t* format,
                        std::va_list args);
std::size_t FormatWide(wchar_t* out, std::size_t capacity, const wchar_t* format, ...);

inline constexpr int kMaxFieldWidth = 500;

} // namespace util
