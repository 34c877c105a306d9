/*
 * Reads and writes key values in INI files while keeping each file's encoding (plain UTF-8, UTF-8
 * with a byte-order mark, or UTF-16LE with one) and its line ends. Split turns the bytes into
 * parallel vectors of lines and line ends, and Find locates the first matching section and key in
 * them. Rebuild then writes the file back with one line replaced or one piece inserted, copying
 * every other line as it was. Readers load the file again on each call. Writers are serialised
 * within the process by one mutex, skip the write when nothing changes, and replace the file
 * atomically.
 */
#include "platform/ProfileIni.h"

#include "platform/common/NameCompare.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"

#include <mutex>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

// '\n' and NUL are not blank: lines are already split at '\n', and a NUL must stay in place so
// that lookups can cut the value there.
bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f';
}

std::wstring_view Trim(std::wstring_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::wstring DecodeUtf16Le(std::string_view bytes)
{
    std::wstring text;
    text.reserve(bytes.size() / 2);
    // Each step reads one 16-bit unit, so a trailing odd byte is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t unit =
            static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = static_cast<unsigned char>(bytes[i + 2]) |
                                 (static_cast<unsigned char>(bytes[i + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // A surrogate left unpaired, whether high or low, becomes the replacement character.
        if (unit >= 0xD800 && unit <= 0xDFFF)
            unit = kReplacementCharacter;
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

std::string EncodeUtf16Le(std::wstring_view text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    auto put = [&bytes](char32_t unit) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>((unit >> 8) & 0xFF));
    };
    for (wchar_t wide : text) {
        auto value = static_cast<char32_t>(wide);
        if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            value = kReplacementCharacter;
        // For example, 0x1F600 minus 0x10000 is 0xF600, which is written as 0xD83D followed by
        // 0xDE00.
        if (value >= 0x10000) {
            value -= 0x10000;
            put(0xD800 + (value >> 10));
            put(0xDC00 + (value & 0x3FF));
        } else {
            put(value);
        }
    }
    return bytes;
}

enum class Encoding { Utf8, Utf8Bom, Utf16Le };

// A file as lines of text, each with its line end kept, in the file's own encoding.
struct ProfileText {
    // Set by Split from the byte-order mark, and used by Rebuild to write the file back in the
    // same encoding.
    Encoding encoding = Encoding::Utf8;
    // Filled only for UTF-8 files; UTF-16 files are re-encoded from `lines` and `lineEnds`
    // instead.
    std::vector<std::string> rawLines;  // as stored (UTF-8 files) for byte-exact rewrites
    // Has the same index as `lineEnds` and, for UTF-8 files, as `rawLines`.
    std::vector<std::wstring> lines;    // decoded, without line ends
    std::vector<std::wstring> lineEnds; // see ForEachLine
};

// Calls take(line, lineEnd, stored) for each line: its text without the line end, the line end
// ("\r\n", "\n", or for the last line "\r" or nothing) and the line as stored.
template <typename Char, typename Take>
void ForEachLine(std::basic_string_view<Char> content, Take take)
{
    constexpr auto npos = std::basic_string_view<Char>::npos;
    while (!content.empty()) {
        // A last line without '\n' is stored whole, and its line end is empty.
        const std::size_t end = content.find(Char('\n'));
        const auto stored = content.substr(0, end == npos ? end : end + 1);
        auto line = content.substr(0, end);
        std::wstring lineEnd = end == npos ? L"" : L"\n";
        // For example, "a\r\n" gives the line "a" with the end "\r\n", and a final "b\r" gives "b"
        // with the end "\r".
        if (!line.empty() && line.back() == Char('\r')) {
            line.remove_suffix(1);
            lineEnd.insert(0, 1, L'\r');
        }
        take(line, lineEnd, stored);
        if (end == npos)
            break;
        content.remove_prefix(end + 1);
    }
}

ProfileText Split(std::string_view fileBytes)
{
    ProfileText text;
    // A UTF-16 file is decoded whole, and then split on its wide characters.
    if (fileBytes.substr(0, kUtf16LeBom.size()) == kUtf16LeBom) {
        text.encoding = Encoding::Utf16Le;
        const std::wstring wide = DecodeUtf16Le(fileBytes.substr(kUtf16LeBom.size()));
        ForEachLine(std::wstring_view(wide), [&](auto line, auto& lineEnd, auto) {
            text.lines.emplace_back(line);
            text.lineEnds.push_back(lineEnd);
        });
        return text;
    }
    if (fileBytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        text.encoding = Encoding::Utf8Bom;
        // The mark is removed so that it is not read as part of the first line; Rebuild puts it
        // back.
        fileBytes.remove_prefix(kUtf8Bom.size());
    }
    ForEachLine(fileBytes, [&](auto line, auto& lineEnd, auto stored) {
        text.rawLines.emplace_back(stored);
        text.lines.push_back(DecodeUtf8(line));
        text.lineEnds.push_back(lineEnd);
    });
    return text;
}

// The section name of a "[name]" line, or nullopt for any other line.
std::optional<std::wstring_view> SectionOf(std::wstring_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() != L'[')
        return std::nullopt;
    // The last ']' closes the name, so "[a]b]" names "a]b", and text after that ']' is ignored.
    const std::size_t close = line.rfind(L']');
    if (close == std::wstring_view::npos)
        return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

struct KeyLine {
    std::wstring_view key;
    std::wstring_view value;
};

std::optional<KeyLine> KeyOf(std::wstring_view line)
{
    // The line is split at the first '=', so "a=b=c" has the key "a" and the value "b=c".
    const std::size_t equals = line.find(L'=');
    if (equals == std::wstring_view::npos)
        return std::nullopt;
    return KeyLine{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

struct Location {
    std::optional<std::size_t> sectionLine;
    std::optional<std::size_t> keyLine;
    std::size_t sectionEnd = 0; // one past the section's last non-blank line
};

// Only the first section of a name is searched, and the first key of a name in it wins.
Location Find(const ProfileText& text, std::wstring_view section, std::wstring_view key)
{
    Location location;
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        const auto name = SectionOf(text.lines[i]);
        // Once the section is found, the next section header ends the search.
        if (location.sectionLine) {
            if (name)
                break;
            // Trailing blank lines are not counted, so an inserted key goes directly after the
            // section's last line of content.
            if (!Trim(text.lines[i]).empty())
                location.sectionEnd = i + 1;
            const auto keyLine = KeyOf(text.lines[i]);
            // A later duplicate of the key is ignored.
            if (!location.keyLine && keyLine && EqualNamesIgnoringCase(keyLine->key, key))
                location.keyLine = i;
            continue;
        }
        if (name && EqualNamesIgnoringCase(*name, section)) {
            location.sectionLine = i;
            location.sectionEnd = i + 1;
        }
    }
    return location;
}

std::wstring_view Unquote(std::wstring_view value)
{
    // One matching pair of quotes is removed: "'a'" gives a, but "\"a'" stays as it is.
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool BreaksLines(std::wstring_view text)
{
    return text.find_first_of(L"\r\n", 0, 2) != std::wstring_view::npos ||
           text.find(L'\0') != std::wstring_view::npos;
}

std::wstring PreferredLineEnd(const ProfileText& text)
{
    // New lines follow the first line's ending, and use "\n" for an empty file.
    return !text.lineEnds.empty() && text.lineEnds.front() == L"\r\n" ? L"\r\n" : L"\n";
}

// Rebuilds the file with `piece` (one or more lines) at line `index`, replacing that line or
// inserted before it. Every other line is written back as it was stored.
std::string Rebuild(const ProfileText& text, std::size_t index, const std::wstring& piece,
                    bool replace)
{
    const bool utf16 = text.encoding == Encoding::Utf16Le;
    const std::wstring lineEnd = PreferredLineEnd(text);
    std::wstring wide;
    std::string bytes;
    auto appendText = [&](const std::wstring& more) {
        if (utf16)
            wide += more;
        else
            bytes += EncodeUtf8(more);
    };
    // The bound is inclusive so that `index` may equal the line count, which appends at the end.
    for (std::size_t i = 0; i <= text.lines.size(); ++i) {
        if (i == index) {
            // The file's last line may end without "\n" (nothing, or a lone "\r").
            if (i > 0 && (text.lineEnds[i - 1].empty() || text.lineEnds[i - 1].back() != L'\n'))
                appendText(lineEnd);
            appendText(piece + lineEnd);
            // When replacing, the old line at `index` is skipped.
            if (replace)
                continue;
        }
        if (i == text.lines.size())
            break;
        // UTF-8 lines are copied byte for byte from `rawLines`, so any invalid bytes elsewhere in
        // the file survive the rewrite.
        if (utf16)
            wide += text.lines[i] + text.lineEnds[i];
        else
            bytes += text.rawLines[i];
    }

    switch (text.encoding) {
    case Encoding::Utf16Le:
        return std::string(kUtf16LeBom) + EncodeUtf16Le(wide);
    case Encoding::Utf8Bom:
        return std::string(kUtf8Bom) + bytes;
    case Encoding::Utf8:
        break;
    }
    return bytes;
}

std::mutex& WriteMutex()
{
    // Shared by every WriteProfileString call, so a read-modify-write in one thread cannot lose
    // another thread's change.
    static std::mutex mutex;
    return mutex;
}

} // namespace

std::optional<std::wstring> LookupProfileValue(std::string_view fileBytes,
                                               std::wstring_view section, std::wstring_view key)
{
    const ProfileText text = Split(fileBytes);
    const Location location = Find(text, section, key);
    if (!location.keyLine)
        return std::nullopt;
    // Find matched this line through KeyOf, so the optional here holds a value.
    std::wstring_view value = Unquote(KeyOf(text.lines[*location.keyLine])->value);
    // A NUL ends the value, as it ends the caller's C string.
    value = value.substr(0, value.find(L'\0'));
    return std::wstring(value);
}

std::optional<std::string> SetProfileValue(std::string_view fileBytes, std::wstring_view section,
                                           std::wstring_view key, std::wstring_view value)
{
    // These inputs would change the file's structure: a line break or NUL would add lines, a ']'
    // would end the section name early, an '=' would split the key, and a key starting with '['
    // would read as a section.
    if (section.empty() || Trim(key).empty() || BreaksLines(section) || BreaksLines(key) ||
        BreaksLines(value) || section.find(L']') != std::wstring_view::npos ||
        key.find(L'=') != std::wstring_view::npos || Trim(key).front() == L'[')
        return std::nullopt;

    const ProfileText text = Split(fileBytes);
    const Location location = Find(text, section, key);
    if (location.keyLine) {
        // The key keeps its stored spelling, including its case, but the spaces around '=' are not
        // kept.
        const std::wstring_view storedKey = KeyOf(text.lines[*location.keyLine])->key;
        return Rebuild(text, *location.keyLine,
                       std::wstring(storedKey) + L"=" + std::wstring(value), true);
    }
    const std::wstring keyLine = std::wstring(Trim(key)) + L"=" + std::wstring(value);
    if (location.sectionLine)
        return Rebuild(text, location.sectionEnd, keyLine, false);
    const std::wstring sectionLine = L"[" + std::wstring(Trim(section)) + L"]";
    // A missing section is appended at the end as "[section]", followed by the line end and the
    // key line.
    return Rebuild(text, text.lines.size(), sectionLine + PreferredLineEnd(text) + keyLine, false);
}

std::wstring GetProfileString(const std::wstring& path, std::wstring_view section,
                              std::wstring_view key, std::wstring_view defaultValue,
                              std::size_t bufferChars)
{
    // One unit is kept for the caller's terminator: 0 leaves no room, and 5 keeps at most 4 units,
    // with CutText not splitting a surrogate pair.
    if (bufferChars == 0)
        return {};
    std::wstring value;
    const auto bytes = ReadFileBytes(path, kMaxProfileFileBytes);
    const auto found = bytes ? LookupProfileValue(*bytes, section, key) : std::nullopt;
    if (found) {
        value = *found;
    } else {
        // Trailing spaces are trimmed only from the default, never from a value that was found.
        while (!defaultValue.empty() && defaultValue.back() == L' ')
            defaultValue.remove_suffix(1);
        value = defaultValue;
    }
    return std::wstring(CutText(value, bufferChars - 1));
}

int GetProfileInt(const std::wstring& path, std::wstring_view section, std::wstring_view key,
                  int defaultValue)
{
    const auto bytes = ReadFileBytes(path, kMaxProfileFileBytes);
    const auto found = bytes ? LookupProfileValue(*bytes, section, key) : std::nullopt;
    // An empty value gives the default, but a value with no leading digits, such as "x", gives 0.
    if (!found || found->empty())
        return defaultValue;
    std::wstring_view text = *found;
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == L'-' || text.front() == L'+')) {
        negative = text.front() == L'-';
        text.remove_prefix(1);
    }
    // Accumulates modulo 2^32 as the Windows reader does.
    std::uint32_t magnitude = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            break;
        // Digits are read until the first non-digit, so "12abc" gives 12; "4294967297" wraps
        // around to 1.
        magnitude = magnitude * 10u + static_cast<std::uint32_t>(c - L'0');
    }
    if (negative)
        magnitude = 0u - magnitude;
    return static_cast<int>(magnitude);
}

bool WriteProfileString(const std::wstring& path, std::wstring_view section, std::wstring_view key,
                        std::wstring_view value)
{
    std::lock_guard lock(WriteMutex());
    std::string current;
    // A missing file starts from empty content, so the section and key are created.
    if (PathExists(path)) {
        auto bytes = ReadFileBytes(path, kMaxProfileFileBytes);
        if (!bytes)
            return false; // unreadable or too large: never rewrite what we can't keep
        current = std::move(*bytes);
    }
    const auto updated = SetProfileValue(current, section, key, value);
    if (!updated)
        return false;
    // Content that has not changed is not written again, and this still counts as success.
    if (*updated == current)
        return true;
    return WriteFileAtomically(path, *updated);
}

} // namespace platform
