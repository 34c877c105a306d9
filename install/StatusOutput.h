#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ChildProcess;

// The status output of silent installers and uninstallers: key=value lines on standard output,
// read in chunks of at most 1024 bytes. Each chunk is cut at its first NUL, decoded with the
// current code page and parsed by itself, so a line that spans two chunks is two partial lines.
namespace status_output {

inline constexpr std::size_t kChunkBytes = 1024;
inline constexpr std::size_t kMaxTextValue = 771;

// The lines of a chunk, split at line feeds; a carriage return stays part of its line.
std::vector<std::wstring_view> Lines(std::wstring_view chunk);

// The rest of `line` after `key` when the line starts with it (column 0, exact case).
std::optional<std::wstring_view> ValueOf(std::wstring_view line, std::wstring_view key);

// A text value: the rest of the line, at most 771 characters.
std::wstring Text(std::wstring_view value);

// A value with blanks (and line-end characters) trimmed at both ends.
std::wstring Trimmed(std::wstring_view value);

// The number at the start of the value as "%lf" reads it, 0.0 when there is none.
double Number(std::wstring_view value);

// The integer at the start of the value as "%d" reads it, 0 when there is none.
int Integer(std::wstring_view value);

// Reads the child's output to its end, handing each decoded chunk to `parse`, which may change
// `codePage` for the chunks that follow.
template <typename Parse>
void ReadToEnd(ChildProcess& child, unsigned& codePage, Parse parse);

std::wstring DecodeChunk(const char* bytes, std::size_t count, unsigned codePage);

} // namespace status_output

#include "install/ChildProcess.h"

template <typename Parse>
void status_output::ReadToEnd(ChildProcess& child, unsigned& codePage, Parse parse)
{
    char buffer[kChunkBytes];
    while (true) {
        const long got = child.ReadOutput(buffer, sizeof buffer);
        if (got <= 0)
            break; // the child closed its output: it ended, or will without a word more
        parse(DecodeChunk(buffer, static_cast<std::size_t>(got), codePage));
    }
}
