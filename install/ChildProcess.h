#pragma once

#include "platform/Process.h"

#include <cstddef>
#include <stdexcept>
#include <string>

// A hidden child started from a Windows-style command line (split by the Windows rules, no
// shell), its standard output read through a pipe.
class ChildProcess {
public:
    // Command lines must be shorter than this.
    static constexpr std::size_t kCommandLineChars = 1024;

    // Throws std::runtime_error when the command line is too long or the child can't start.
    void Launch(const std::wstring& commandLine);

    // Up to `capacity` bytes of standard output, waiting until the child writes or closes it;
    // 0 at the end of the output, -1 on an error.
    long ReadOutput(char* buffer, std::size_t capacity)
    {
        return m_Process.ReadOutput(buffer, capacity);
    }

    bool IsStillActive() { return m_Process.IsRunning(); }

    // Waits for the child to end, draining what it still writes; its exit code.
    int WaitForEnd() { return m_Process.Wait(); }

private:
    platform::Process m_Process;
};
