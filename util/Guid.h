#pragma once

#include <string>

namespace platform {
struct Guid;
}

// A fresh GUID as 32 hexadecimal digits without separators: upper case, except the four
// digits of its third group.
std::wstring NewGuidText();
std::wstring FormatGuidText(const platform::Guid& guid);
