#pragma once

#include "platform/Process.h"

#include <cstddef>
#include <stdexcept>
#include <string>

// A hidden child started from a Windows-style command line (split by the Windows rules, no
// shell), its standard output read through a pipe and its standard input empty.
class ChildProcess {
public:
    // Command lines must be shorter than this.
    static constexpr std::size_t kCommandLineChars = 1024;

    // Runs `program` with the arguments that the command line splits into; the line's first
    // part only names the program for the child, so a path that no quoting can carry (one with
    // a quote in it) still runs the right file. Throws std::runtime_error when the command line
    // is too long or the child can't start.
    void Launch(const std::wstring& program, const std::wstring& commandLine);

    // Up to `capacity` bytes of standard output, waiting until the child writes or closes it;
    // 0 at the end of the output (or shortly after the child ended while a descendant of it
    // still holds the pipe), -1 on an error.
    long ReadOutput(char* buffer, std::size_t capacity)
    {
        return m_Process.ReadOutput(buffer, capacity);
    }

    bool IsStillActive() { return m_Process.IsRunning(); }

    // Waits for the child to end, draining what it still writes; its exit code.
    int WaitForEnd() { return m_Process.Wait(); }

    // After WaitForEnd: the signal that ended the child, 0 when it exited by itself.
    int EndingSignal() const { return m_Process.EndingSignal(); }

    // Any thread: asks the child to stop, or with `force` ends it.
    void Stop(bool force) { m_Process.Stop(force); }

private:
    platform::Process m_Process;
};
