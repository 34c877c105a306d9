#pragma once

#include <string>
#include <string_view>

// The debugger-output channel: each entry goes out in one write to standard error; on Windows
// to the debugger (OutputDebugStringW) and, when the process has one, to standard error too.
namespace platform {

using DebugOutputSink = void (*)(std::string_view utf8Entry);

void EmitDebugOutput(std::string_view utf8Entry);

// Routes entries to `sink` instead (null restores the channel); returns the previous sink.
// Tests use it to capture entries. The sink may be called from any thread.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

// Every entry from now on also goes to the file at `path` (appended; created private to the
// user; a link there is refused), whatever the sink; an empty path ends that. False when the
// file can't be opened.
bool SetDebugOutputFile(const std::wstring& path);

} // namespace platform
