#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// How a child is started.
struct ProcessOptions {
    // Standard input on a pipe that the parent keeps (CloseInput ends it); otherwise the child
    // reads /dev/null (NUL on Windows), so a child that asks for input never waits on us.
    bool inputPipe = false;
    // The child leads a process group of its own, so a Ctrl+C at the terminal reaches the parent
    // alone, which then decides what becomes of the child. On Windows this is also what lets
    // Stop ask a console child politely (a Ctrl+Break for its group alone).
    bool ownProcessGroup = false;
};

// A child process started without a shell, its standard output and error on pipes. The parent
// keeps the read ends of output and error. Used by one thread at a time, except Stop, which
// any thread may call while the object lives.
//
// On Windows the child and every process it starts belong to a job of their own, which ends
// with them on a forced stop (and is left alone otherwise). There a child's ending "signal" is
// read from its exit status: 9 after a forced stop, and for a child that an exception or a
// console control event ended, the signal of <csignal> that stands for it.
class Process {
public:
    // After the child has ended, what its output pipe still holds is read for this long at most:
    // a descendant that inherited the pipe may keep it open for as long as it lives.
    static constexpr int kDrainAfterEndMs = 2000;

    Process() = default;
    ~Process(); // closes the pipes; a child still running is left to run
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts the program `program` with the arguments (arguments[0] is the name the child sees
    // as its own; the program is run whatever it says). The child inherits the environment
    // without LD_PRELOAD and LD_AUDIT. On Windows the arguments are written into a command line
    // that the child's CommandLineToArgvW reads back as they are. False with `error` set when a
    // pipe or the process can't be made.
    bool Start(const std::wstring& program, const std::vector<std::wstring>& arguments,
               std::string& error, ProcessOptions options = {});
    // Starts arguments[0] (a path, or a name looked up in PATH).
    bool Start(const std::vector<std::wstring>& arguments, std::string& error,
               ProcessOptions options = {});

    // Reads up to `capacity` bytes of standard output, waiting until some arrive, the child
    // closes its end, or the child has ended and kDrainAfterEndMs have passed. Whatever the child
    // writes on standard error meanwhile is read and dropped, so a child never blocks on a full
    // error pipe. Returns the number of bytes, 0 at the end of the output, -1 on an error.
    long ReadOutput(char* buffer, std::size_t capacity);

    bool IsRunning();

    // Waits for the child to end, reading and dropping what it still writes; its exit code,
    // or 128 + the signal that ended it.
    int Wait();

    // After Wait: the signal that ended the child, 0 when it exited by itself.
    int EndingSignal() const { return m_EndingSignal; }

    // Asks the child to stop (SIGTERM), or with `force` ends it (SIGKILL). Safe from any thread
    // while the object lives; a child already ended and reaped is never confused with another
    // process that got its number. On Windows the request is a Ctrl+Break for a console child
    // of its own process group and WM_CLOSE for the main windows of the job's processes; the
    // forced end is the end of the whole job.
    void Stop(bool force);

    // Closes the child's standard input: it reads the end of its input.
    void CloseInput();

    int Id() const { return m_Pid; }

private:
    void CloseAll();

    int m_Pid = -1;
    bool m_Ended = false;
    std::chrono::steady_clock::time_point m_EndedAt; // when the child was seen to have ended
    int m_ExitCode = 0;
    int m_EndingSignal = 0;
#ifdef _WIN32
    struct Pipe; // a read end with its overlapped read
    struct PipeDeleter {
        void operator()(Pipe* pipe) const;
    };
    void Reaped();
    bool Await(unsigned milliseconds); // waits for the child and the pipes; false on an error

    std::atomic<void*> m_Handle{nullptr}; // the child process
    std::atomic<void*> m_Job{nullptr};    // the child and its descendants
    std::atomic<bool> m_Forced{false};
    bool m_OwnProcessGroup = false;
    std::unique_ptr<Pipe, PipeDeleter> m_Output;
    std::unique_ptr<Pipe, PipeDeleter> m_Error;
    void* m_Input = nullptr;
#else
    void Reaped(const int* status); // null when waiting for the child failed

    std::atomic<int> m_PidDescriptor{-1};
    int m_Output = -1;
    int m_Error = -1;
    int m_Input = -1;
#endif
};

// Sets the execute bits that the read bits allow (as chmod a+X would for the readers). Windows
// knows no such bits: there it only tells whether the file is there.
bool MakeExecutable(const std::wstring& path);

} // namespace platform

namespace platform {

// The program a name stands for: `name` itself when it holds a "/", else the first executable
// file of that name in the folders of PATH; empty when there is none. On Windows a name that
// holds a separator or a drive is itself, and in each folder the name is tried as it is (when
// its extension is one of PATHEXT) and with each extension of PATHEXT.
std::wstring FindProgram(const std::wstring& name);

// Starts a program (a path or a name looked up in PATH) as a process of its own: a session of
// its own, its standard streams on /dev/null, not a child of ours, so it goes on after the
// installer ends and never waits for it. On Windows: no console, a process group of its own,
// outside any job of ours (and out of the installer's own job where that job allows it). False with
// `error` set when it could not be started (the program is missing or can't be run).
bool StartIndependent(const std::wstring& program, const std::vector<std::wstring>& arguments,
                      std::string& error);

} // namespace platform
