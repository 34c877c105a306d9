/*
 * Splits a decoded output chunk into lines, matches a key at the start of a line, and turns the
 * rest of the line into cut text, trimmed text or a number; DecodeChunk converts a raw chunk with
 * a given code page.
 */
#include "install/StatusOutput.h"

#include "platform/Utf8.h"
#include "util/TextConversion.h"

#include <cwchar>
#include <cwctype>

namespace status_output {

std::vector<std::wstring_view> Lines(std::wstring_view chunk)
{
    std::vector<std::wstring_view> lines;
    while (!chunk.empty()) {
        const std::size_t end = chunk.find(L'\n');
        lines.push_back(chunk.substr(0, end));
        // "a\n" gives one line "a", "\n\nx" gives "", "" and "x", and an empty chunk gives no
        // lines.
        if (end == std::wstring_view::npos)
            break;
        chunk.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::wstring_view> ValueOf(std::wstring_view line, std::wstring_view key)
{
    // substr stops at the line's end, so a line shorter than the key just fails to match.
    if (line.substr(0, key.size()) != key)
        return std::nullopt;
    return line.substr(key.size());
}

std::wstring Text(std::wstring_view value)
{
    return std::wstring(platform::CutText(value, kMaxTextValue));
}

std::wstring Trimmed(std::wstring_view value)
{
    while (!value.empty() && std::iswspace(static_cast<std::wint_t>(value.front())))
        value.remove_prefix(1);
    while (!value.empty() && std::iswspace(static_cast<std::wint_t>(value.back())))
        value.remove_suffix(1);
    return std::wstring(value);
}

double Number(std::wstring_view value)
{
    const std::wstring text(value);
    wchar_t* end = nullptr;
    const double number = std::wcstod(text.c_str(), &end);
    // wcstod skips leading blanks: "  2.5%" gives 2.5, while "x" converts nothing and gives 0.0.
    return end == text.c_str() ? 0.0 : number;
}

int Integer(std::wstring_view value)
{
    const std::wstring text(value);
    wchar_t* end = nullptr;
    const long number = std::wcstol(text.c_str(), &end, 10);
    // "12abc" gives 12, " -7" gives -7, and a value with no digits gives 0.
    return end == text.c_str() ? 0 : static_cast<int>(number);
}

std::wstring DecodeChunk(const char* bytes, std::size_t count, unsigned codePage)
{
    return ToWide(std::string_view(bytes, count), codePage); // cut at the first NUL
}

} // namespace status_output
