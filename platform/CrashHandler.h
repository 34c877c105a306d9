#pragma once

namespace platform {

// Result of a crash filter that lets the system's own crash handling go on.
inline constexpr int kCrashContinueSearch = 0;

using CrashFilterFunction = int (*)();

// Runs `filter` once, on the crashing thread, when the process crashes (a fatal signal, an
// unhandled exception, an uncaught C++ exception or an abort); afterwards the default action
// ends the process as it would have without the filter. On Windows a minidump of the process
// is also written beside the debug output's file ("x.log" gives "x.dmp"), when there is one.
// The stack overflow of a thread can only be reported from a stack of its own: the handler runs
// on the calling thread's alternate signal stack (Linux), or on a thread of its own while the
// crashed one waits, in the room its stack guarantee keeps (Windows). InstallCrashHandler gives
// the calling (main) thread one.
void InstallCrashHandler(CrashFilterFunction filter);

// An alternate signal stack for the calling thread (Linux), or a guarantee of room below its
// stack for handling an overflow (Windows), for the life of the object, which must end on that
// thread. Every thread that may crash holds one from its start: those the platform layer starts
// do so by themselves.
class AlternateSignalStack {
public:
    AlternateSignalStack();
    ~AlternateSignalStack(); // NOLINT(performance-trivially-destructible): it is not on Linux
    AlternateSignalStack(const AlternateSignalStack&) = delete;
    AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

private:
    void* m_Memory = nullptr;
};

} // namespace platform
