#pragma once

namespace platform {

// Result of a crash filter that lets the system's own crash handling go on.
inline constexpr int kCrashContinueSearch = 0;

using CrashFilterFunction = int (*)();

// Runs `filter` once, on the crashing thread, when the process crashes (a fatal signal or an
// uncaught exception); afterwards the default action ends the process as it would have without
// the filter.
void InstallCrashHandler(CrashFilterFunction filter);

} // namespace platform
