#include "platform/Process.h"

#include "platform/linux/NativeText.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

void CloseDescriptor(int& descriptor)
{
    if (descriptor >= 0)
        close(descriptor);
    descriptor = -1;
}

struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe()
    {
        CloseDescriptor(read);
        CloseDescriptor(write);
    }
    bool Open() { return pipe2(&read, O_CLOEXEC) == 0; }
};

std::vector<std::string> ChildEnvironment()
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text = *entry;
        if (text.starts_with("LD_PRELOAD=") || text.starts_with("LD_AUDIT="))
            continue;
        entries.emplace_back(text);
    }
    return entries;
}

// Arguments and environment as exec takes them, made before any fork (after one, in a process
// with other threads, nothing may allocate). Stays where it was made: the pointers point into
// its own strings.
struct ExecImage {
    explicit ExecImage(const std::vector<std::wstring>& wide)
        : environment(ChildEnvironment())
    {
        arguments.reserve(wide.size());
        for (const auto& argument : wide)
            arguments.push_back(linux_backend::ToNative(argument));
        argv.reserve(arguments.size() + 1);
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        envp.reserve(environment.size() + 1);
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
    }
    ExecImage(const ExecImage&) = delete;
    ExecImage& operator=(const ExecImage&) = delete;

    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

int MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
}

} // namespace

Process::~Process()
{
    CloseAll();
}

void Process::CloseAll()
{
    CloseDescriptor(m_Output);
    CloseDescriptor(m_Error);
    CloseDescriptor(m_Input);
    int pidDescriptor = m_PidDescriptor.exchange(-1);
    CloseDescriptor(pidDescriptor);
}

void Process::Reaped(const int* status)
{
    m_Ended = true;
    m_EndedAt = std::chrono::steady_clock::now();
    m_ExitCode = -1; // the child's status could not be had
    m_EndingSignal = 0;
    if (status && WIFEXITED(*status)) {
        m_ExitCode = WEXITSTATUS(*status);
    } else if (status && WIFSIGNALED(*status)) {
        m_EndingSignal = WTERMSIG(*status);
        m_ExitCode = 128 + m_EndingSignal;
    }
}

bool Process::Start(const std::wstring& program, const std::vector<std::wstring>& arguments,
                    std::string& error, ProcessOptions options)
{
    if (m_Pid > 0 || program.empty() || arguments.empty()) {
        error = m_Pid > 0 ? "a child is already running" : "no program to start";
        return false;
    }
    Pipe output;
    Pipe errors;
    Pipe input;
    if (!output.Open() || !errors.Open() || (options.inputPipe && !input.Open())) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }

    const std::string path = linux_backend::ToNative(program);
    ExecImage image(arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.inputPipe)
        posix_spawn_file_actions_adddup2(&actions, input.read, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors.write, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Signals that the parent blocks or ignores are none of the child's business.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t stopping;
    sigemptyset(&stopping);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
        sigaddset(&stopping, signal);
    posix_spawnattr_setsigdefault(&attributes, &stopping);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = -1;
    const bool searchPath = path.find('/') == std::string::npos;
    const int result = searchPath ? posix_spawnp(&pid, path.c_str(), &actions, &attributes,
                                                 image.argv.data(), image.envp.data())
                                  : posix_spawn(&pid, path.c_str(), &actions, &attributes,
                                                image.argv.data(), image.envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        error = "spawn " + path + ": " + std::strerror(result);
        return false;
    }

    m_Pid = pid;
    m_Ended = false;
    m_EndingSignal = 0;
    // A handle on this very process: it tells when the child ends, and a signal sent through it
    // can't reach another process that later gets the same number.
    // (Through the system call: the C library's declarations of it lack C linkage here.)
    m_PidDescriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    std::swap(m_Output, output.read);
    std::swap(m_Error, errors.read);
    std::swap(m_Input, input.write);
    return true;
}

long Process::ReadOutput(char* buffer, std::size_t capacity)
{
    if (m_Output < 0)
        return -1;
    while (true) {
        // Once the child has ended, the pipe is read for kDrainAfterEndMs in all, however
        // many calls that takes.
        const int pidDescriptor = m_PidDescriptor.load();
        pollfd watched[3] = {
            {m_Output, POLLIN, 0}, {m_Error, POLLIN, 0}, {m_Ended ? -1 : pidDescriptor, POLLIN, 0}};
        int timeout = -1;
        if (m_Ended) {
            timeout = kDrainAfterEndMs - MillisecondsSince(m_EndedAt);
            if (timeout <= 0)
                return 0; // a descendant holds the pipe: what the child wrote has been read
        } else if (pidDescriptor < 0) {
            timeout = 100; // no process handle: look at the child now and then
        }
        const int ready = poll(watched, 3, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (!m_Ended && (watched[2].revents != 0 || pidDescriptor < 0))
            IsRunning(); // reaps the child once it has ended
        if (watched[1].revents != 0) {
            char discard[4096];
            const ssize_t got = read(m_Error, discard, sizeof discard);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                CloseDescriptor(m_Error); // the child closed its error stream
        }
        if (watched[0].revents == 0)
            continue;
        const ssize_t got = read(m_Output, buffer, capacity);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return -1;
        }
        return static_cast<long>(got);
    }
}

bool Process::IsRunning()
{
    if (m_Pid <= 0 || m_Ended)
        return false;
    int status = 0;
    const pid_t result = waitpid(m_Pid, &status, WNOHANG);
    if (result == 0)
        return true;
    Reaped(result == m_Pid ? &status : nullptr);
    return false;
}

int Process::Wait()
{
    if (m_Pid <= 0)
        return -1;
    // Keep emptying both pipes while waiting: a child blocked on a full pipe would never end.
    while (!m_Ended && (m_Output >= 0 || m_Error >= 0)) {
        if (!IsRunning())
            break;
        pollfd watched[2] = {{m_Output, POLLIN, 0}, {m_Error, POLLIN, 0}};
        if (poll(watched, 2, 50) <= 0)
            continue;
        for (int k = 0; k < 2; ++k) {
            int& descriptor = k == 0 ? m_Output : m_Error;
            if (descriptor < 0 || watched[k].revents == 0)
                continue;
            char discard[4096];
            const ssize_t got = read(descriptor, discard, sizeof discard);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                CloseDescriptor(descriptor);
        }
    }
    if (!m_Ended) {
        int status = 0;
        pid_t result = -1;
        do {
            result = waitpid(m_Pid, &status, 0);
        } while (result < 0 && errno == EINTR);
        Reaped(result == m_Pid ? &status : nullptr);
    }
    return m_ExitCode;
}

void Process::Stop(bool force)
{
    const int pidDescriptor = m_PidDescriptor.load();
    if (pidDescriptor >= 0)
        syscall(SYS_pidfd_send_signal, pidDescriptor, force ? SIGKILL : SIGTERM, nullptr, 0);
}

void Process::CloseInput()
{
    CloseDescriptor(m_Input);
}

bool MakeExecutable(const std::wstring& path)
{
    const std::string native = linux_backend::ToNative(path);
    struct stat info {};
    if (stat(native.c_str(), &info) != 0)
        return false;
    mode_t mode = info.st_mode & 07777;
    if (mode & S_IRUSR)
        mode |= S_IXUSR;
    if (mode & S_IRGRP)
        mode |= S_IXGRP;
    if (mode & S_IROTH)
        mode |= S_IXOTH;
    return chmod(native.c_str(), mode | S_IXUSR) == 0;
}

std::wstring FindProgram(const std::wstring& name)
{
    if (name.empty())
        return {};
    if (name.find(L'/') != std::wstring::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    const std::string narrow = linux_backend::ToNative(name);
    while (true) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // An empty entry means the current folder, which a program we start never comes from.
        if (!folder.empty()) {
            const std::string candidate = std::string(folder) + "/" + narrow;
            struct stat info {};
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                access(candidate.c_str(), X_OK) == 0)
                return linux_backend::FromNative(candidate);
        }
        if (colon == std::string_view::npos)
            return {};
        folders.remove_prefix(colon + 1);
    }
}

bool StartIndependent(const std::wstring& program, const std::vector<std::wstring>& arguments,
                      std::string& error)
{
    const std::wstring found = FindProgram(program);
    if (found.empty() || arguments.empty()) {
        error = "no program " + linux_backend::ToNative(program);
        return false;
    }
    // Everything the children use is made before the fork: after it, in a process with other
    // threads, only async-signal-safe calls are allowed.
    const std::string path = linux_backend::ToNative(found);
    ExecImage image(arguments);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    Pipe report; // the grandchild writes errno here when exec fails; exec closes it
    if (null < 0 || !report.Open()) {
        error = std::string("cannot prepare the start: ") + std::strerror(errno);
        if (null >= 0)
            close(null);
        return false;
    }
    sigset_t none;
    sigemptyset(&none);

    const pid_t child = fork();
    if (child == 0) {
        // The middle process: a new session, the program's process, then gone, so that the
        // program is nobody's child but init's. It ends through the system call itself: it owns
        // nothing, and the parent's exit handlers (a sanitizer's among them) are not its own.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
                ::signal(signal, SIG_DFL);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execve(path.c_str(), image.argv.data(), image.envp.data());
            const int failure = errno;
            (void)!write(report.write, &failure, sizeof failure);
            syscall(SYS_exit_group, 127);
        }
        if (grandchild < 0) {
            const int failure = errno;
            (void)!write(report.write, &failure, sizeof failure);
        }
        syscall(SYS_exit_group, 0);
    }
    close(null);
    CloseDescriptor(report.write);
    if (child < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Nothing on the pipe: the program runs. Else why it does not.
    int failure = 0;
    ssize_t got = 0;
    do
        got = read(report.read, &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        error = "cannot start " + path + ": " + std::strerror(failure);
        return false;
    }
    return true;
}

} // namespace platform
