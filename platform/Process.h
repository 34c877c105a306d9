#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// A child process started without a shell, its standard streams on pipes. The parent keeps the
// read ends of output and error and the write end of input. Used by one thread at a time.
class Process {
public:
    Process() = default;
    ~Process(); // closes the pipes; a child still running is left to run
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts arguments[0] (a path, or a name looked up in PATH) with the arguments. The child
    // inherits the environment without LD_PRELOAD and LD_AUDIT. False with `error` set when a
    // pipe or the process can't be made.
    bool Start(const std::vector<std::wstring>& arguments, std::string& error);

    // Reads up to `capacity` bytes of standard output, waiting until some arrive or the child
    // closes its end. Whatever the child writes on standard error meanwhile is read and
    // dropped, so a child never blocks on a full error pipe. Returns the number of bytes, 0 at
    // the end of the output, -1 on an error.
    long ReadOutput(char* buffer, std::size_t capacity);

    bool IsRunning();

    // Waits for the child to end, reading and dropping what it still writes; its exit code,
    // or 128 + the signal that ended it.
    int Wait();

    // Closes the child's standard input: it reads the end of its input.
    void CloseInput();

    int Id() const { return m_Pid; }

private:
    void CloseAll();

    int m_Pid = -1;
    bool m_Ended = false;
    int m_ExitCode = 0;
    int m_Output = -1;
    int m_Error = -1;
    int m_Input = -1;
};

// Sets the execute bits that the read bits allow (as chmod a+X would for the readers).
bool MakeExecutable(const std::wstring& path);

} // namespace platform
