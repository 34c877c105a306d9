#pragma once

namespace platform {

// Result of a crash filter that lets the system's own crash handling go on.
inline constexpr int kCrashContinueSearch = 0;

using CrashFilterFunction = int (*)();

// Runs `filter` once, on the crashing thread, when the process crashes (a fatal signal or an
// uncaught exception); afterwards the default action ends the process as it would have without
// the filter.
// The stack overflow of a thread can only be reported from a stack of its own: the handler runs
// on the calling thread's alternate signal stack. InstallCrashHandler gives the calling (main)
// thread one.
void InstallCrashHandler(CrashFilterFunction filter);

// An alternate signal stack for the calling thread, for the life of the object (which must end
// on that thread). Every thread that may crash holds one from its start: those the platform
// layer starts do so by themselves.
class AlternateSignalStack {
public:
    AlternateSignalStack();
    ~AlternateSignalStack();
    AlternateSignalStack(const AlternateSignalStack&) = delete;
    AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

private:
    void* m_Memory = nullptr;
};

} // namespace platform
