#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Conversion between wide text and a code page: 65001 is UTF-8, 0 the system's narrow code
// page, other numbers as on Windows (936 for GBK). The input ends at its first NUL. The result
// is empty when the code page refuses the text.
std::wstring ToWide(std::string_view text, unsigned codePage);
std::string ToNarrow(std::wstring_view text, unsigned codePage);

// A path held in UTF-8, for the standard library's streams: on Windows a narrow name would go
// through the ANSI code page, which may not hold every character of it.
std::filesystem::path PathFromUtf8(std::string_view path);
