#include "platform/Process.h"

#include "platform/linux/NativeText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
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

int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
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
}

bool Process::Start(const std::vector<std::wstring>& arguments, std::string& error)
{
    if (m_Pid > 0 || arguments.empty() || arguments.front().empty()) {
        error = m_Pid > 0 ? "a child is already running" : "no program to start";
        return false;
    }
    Pipe output;
    Pipe errors;
    Pipe input;
    if (!output.Open() || !errors.Open() || !input.Open()) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }

    std::vector<std::string> narrow;
    for (const auto& argument : arguments)
        narrow.push_back(linux_backend::ToNative(argument));
    std::vector<char*> argv;
    for (auto& argument : narrow)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors.write, STDERR_FILENO);
    pid_t pid = -1;
    const bool searchPath = narrow.front().find('/') == std::string::npos;
    const int result =
        searchPath ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data())
                   : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        error = "spawn " + narrow.front() + ": " + std::strerror(result);
        return false;
    }

    m_Pid = pid;
    m_Ended = false;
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
        pollfd watched[2] = {{m_Output, POLLIN, 0}, {m_Error, POLLIN, 0}};
        const int count = m_Error >= 0 ? 2 : 1;
        if (poll(watched, static_cast<nfds_t>(count), -1) < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (count == 2 && watched[1].revents != 0) {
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
    m_Ended = true;
    m_ExitCode = result == m_Pid ? ExitCodeOf(status) : -1;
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
        m_Ended = true;
        m_ExitCode = result == m_Pid ? ExitCodeOf(status) : -1;
    }
    return m_ExitCode;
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

} // namespace platform
