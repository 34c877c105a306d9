#include "platform/Process.h"

#include "platform/CommandLineSplit.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Random.h"
#include "platform/Utf8.h"
#include "platform/windows/Backend.h"

#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cwctype>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>

namespace platform {

using windows_backend::ScopedHandle;

namespace {

// What a child ended by a forced stop shows, as a shell shows one ended by SIGKILL.
constexpr int kKilledSignal = 9;
constexpr DWORD kForcedExitCode = 128 + kKilledSignal;
constexpr DWORD kPipeBytes = 64 * 1024;
// CreateProcessW's limit, the terminator included.
constexpr std::size_t kMaxCommandLine = 32767;

std::string SystemErrorText(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
    LocalFree(text);
    while (!message.empty() && std::iswspace(message.back()))
        message.pop_back();
    return "error " + std::to_string(code) +
           (message.empty() ? "" : " (" + EncodeUtf8(message) + ")");
}

int MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
}

bool EndsWithIgnoringCase(std::wstring_view text, std::wstring_view end)
{
    if (text.size() < end.size())
        return false;
    return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

// CreateProcessW would run a batch file through the command interpreter, which reads its
// command line by rules of its own: the arguments would not arrive as they were given.
bool IsBatchFile(std::wstring_view path)
{
    return EndsWithIgnoringCase(path, L".bat") || EndsWithIgnoringCase(path, L".cmd");
}

bool HoldsFolder(std::wstring_view name)
{
    return name.find_first_of(L"\\/:") != std::wstring_view::npos;
}

// The command line that the child's CommandLineToArgvW (and the C runtime) splits back into
// `arguments`; the program itself is given apart, so its part only names it.
std::wstring CommandLineOf(const std::vector<std::wstring>& arguments)
{
    std::wstring line = QuoteProgram(arguments.front());
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        line += L' ';
        line += QuoteArgument(arguments[i]);
    }
    return line;
}

// The signal that stands for the way a child ended, 0 when it exited by itself.
int EndingSignalOf(DWORD exitCode, bool forced)
{
    if (forced && exitCode == kForcedExitCode)
        return kKilledSignal;
    switch (exitCode) {
    case 0xC0000005: // access violation
    case 0xC0000006: // in-page error
    case 0xC00000FD: // stack overflow
        return SIGSEGV;
    case 0xC000001D: // illegal instruction
    case 0xC0000096: // privileged instruction
        return SIGILL;
    case 0xC000008C: // array bounds exceeded
    case 0xC000008D: // the floating-point exceptions ...
    case 0xC000008E:
    case 0xC000008F:
    case 0xC0000090:
    case 0xC0000091:
    case 0xC0000092:
    case 0xC0000093:
    case 0xC0000094: // ... integer division by zero
    case 0xC0000095: // integer overflow
        return SIGFPE;
    case 0xC0000409: // a fail-fast end (abort in the C runtime, a smashed stack)
    case 0xC0000374: // heap corruption
        return SIGABRT;
    case 0xC000013A: // ended by a Ctrl+C or Ctrl+Break: the polite stop's request
        return SIGTERM;
    default:
        return 0;
    }
}

bool HasConsole()
{
    DWORD process = 0;
    return GetConsoleProcessList(&process, 1) > 0;
}

// An inheritable handle on the null device, for a child's standard input.
HANDLE OpenNullDevice()
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE handle = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, OPEN_EXISTING, 0, nullptr);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// The ids of the processes in `job` (none when they can't be had).
std::set<DWORD> ProcessesOf(HANDLE job)
{
    std::set<DWORD> ids;
    constexpr DWORD kMaxIds = 1024;
    std::vector<std::uint8_t> buffer(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) +
                                     kMaxIds * sizeof(ULONG_PTR));
    auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
    if (job != nullptr && QueryInformationJobObject(job, JobObjectBasicProcessIdList, list,
                                                    static_cast<DWORD>(buffer.size()), nullptr))
        for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i)
            ids.insert(static_cast<DWORD>(list->ProcessIdList[i]));
    return ids;
}

// Posts WM_CLOSE to the main windows of the processes: the top-level windows that no other
// window owns and that a user could close (shown, or with a caption while hidden). Helper
// windows (input methods, COM's) are left alone: closing them would break the program rather
// than end it.
void CloseMainWindows(const std::set<DWORD>& processes)
{
    struct Search {
        const std::set<DWORD>* processes;
    } search{&processes};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            // The callback's context comes as an integer, as Windows passes it.
            const auto* search =
                reinterpret_cast<const Search*>(context); // NOLINT(performance-no-int-to-ptr)
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (search->processes->count(process) == 0 || GetWindow(window, GW_OWNER) != nullptr)
                return TRUE;
            const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
            if (IsWindowVisible(window) || (style & WS_CAPTION) == WS_CAPTION)
                PostMessageW(window, WM_CLOSE, 0, 0);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
}

// A Ctrl+Break for the process group that `group` leads. Without a console of our own the
// child has one nobody sees, which the event is sent on for a moment: attaching to a console
// is the process's, so one thread at a time does it.
std::mutex g_ConsoleLock; // held while a child's console is borrowed, and while one starts

void SendBreak(DWORD group)
{
    std::lock_guard lock(g_ConsoleLock);
    if (HasConsole()) {
        GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, group);
        return;
    }
    // Attaching may give this process standard handles on that console: they go with it.
    const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE saved[std::size(streams)];
    for (std::size_t i = 0; i < std::size(streams); ++i)
        saved[i] = GetStdHandle(streams[i]);
    if (!AttachConsole(group))
        return;
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, group);
    FreeConsole();
    for (std::size_t i = 0; i < std::size(streams); ++i)
        SetStdHandle(streams[i], saved[i]);
}

// The attribute list that limits what a child inherits to `handles`.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles)
        : m_Handles(std::move(handles))
    {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        m_Memory.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_Memory.data());
        if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size))
            return;
        m_List = list;
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, m_Handles.data(),
                                       m_Handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
            DeleteProcThreadAttributeList(m_List);
            m_List = nullptr;
        }
    }
    ~InheritedHandles()
    {
        if (m_List != nullptr)
            DeleteProcThreadAttributeList(m_List);
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return m_List; }

private:
    std::vector<HANDLE> m_Handles;
    std::vector<std::uint8_t> m_Memory;
    LPPROC_THREAD_ATTRIBUTE_LIST m_List = nullptr;
};

} // namespace

// The parent's end of an output pipe: a named pipe opened for overlapped reads, so that one
// wait covers both pipes and the child (anonymous pipes know no overlapped reads). Bytes of a
// finished read wait in `buffer` until they are handed out.
struct Process::Pipe {
    ScopedHandle handle;
    ScopedHandle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OVERLAPPED overlapped{};
    char buffer[4096];
    DWORD held = 0;
    DWORD offset = 0;
    bool pending = false;
    bool ended = false;  // the writers closed their ends
    bool failed = false; // a read failed otherwise

    explicit Pipe(HANDLE readEnd)
        : handle(readEnd)
    {
    }
    ~Pipe()
    {
        if (pending) {
            // The read must be over before its buffer and event go.
            CancelIoEx(handle.Get(), &overlapped);
            DWORD got = 0;
            GetOverlappedResult(handle.Get(), &overlapped, &got, TRUE);
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool IsOpen() const { return !ended && !failed; }
    bool HasBytes() const { return offset < held; }
    void Drop() { offset = held; }

    // Starts a read unless one is under way or bytes wait to be handed out.
    void Arm()
    {
        if (!IsOpen() || pending || HasBytes())
            return;
        overlapped = {};
        overlapped.hEvent = event.Get();
        // A read that completes at once also signals the event: Collect takes it either way.
        if (ReadFile(handle.Get(), buffer, sizeof buffer, nullptr, &overlapped) ||
            GetLastError() == ERROR_IO_PENDING) {
            pending = true;
            return;
        }
        Finish(GetLastError());
    }

    // Takes the outcome of a read that has completed.
    void Collect()
    {
        if (!pending)
            return;
        DWORD got = 0;
        if (!GetOverlappedResult(handle.Get(), &overlapped, &got, FALSE)) {
            const DWORD error = GetLastError();
            if (error == ERROR_IO_INCOMPLETE)
                return;
            pending = false;
            Finish(error);
            return;
        }
        // Nothing read is a writer's empty write, not the end: the next read goes on.
        pending = false;
        held = got;
        offset = 0;
    }

    HANDLE WaitHandle() const { return pending ? event.Get() : nullptr; }

    // A pipe from a child to us: our end for overlapped reads, the child's end inheritable
    // (only the child it is listed for gets it). Null with `error` set when it can't be made.
    static std::unique_ptr<Pipe, PipeDeleter> Open(HANDLE& childs, std::string& error);

private:
    void Finish(DWORD error)
    {
        if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED)
            ended = true;
        else
            failed = true;
    }
};

std::unique_ptr<Process::Pipe, Process::PipeDeleter> Process::Pipe::Open(HANDLE& childs,
                                                                         std::string& error)
{
    static std::atomic<unsigned> counter{0};
    const std::wstring name = L"\\\\.\\pipe\\tovanel-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(counter++) + L"-" +
                              std::to_wstring(RandomNumber() & 0xFFFFFFFF);
    // The first and only instance, for local clients: nobody else can take the child's place.
    const HANDLE read = CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
        kPipeBytes, 0, nullptr);
    if (read == INVALID_HANDLE_VALUE) {
        error = "pipe: " + SystemErrorText(GetLastError());
        return nullptr;
    }
    std::unique_ptr<Pipe, PipeDeleter> pipe(new Pipe(read)); // freed by PipeDeleter
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE write = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (write == INVALID_HANDLE_VALUE || !pipe->event.IsValid()) {
        error = "pipe: " + SystemErrorText(GetLastError());
        if (write != INVALID_HANDLE_VALUE)
            CloseHandle(write);
        return nullptr;
    }
    childs = write;
    return pipe;
}

void Process::PipeDeleter::operator()(Pipe* pipe) const
{
    delete pipe;
}

Process::~Process()
{
    CloseAll();
}

void Process::CloseAll()
{
    m_Output.reset();
    m_Error.reset();
    if (m_Input != nullptr)
        CloseHandle(m_Input);
    m_Input = nullptr;
    // Without a limit that ends its processes on close, the job lets a running child run on.
    for (std::atomic<void*>* handle : {&m_Job, &m_Handle})
        if (void* held = handle->exchange(nullptr))
            CloseHandle(held);
}

void Process::Reaped()
{
    DWORD status = 0;
    const bool known = GetExitCodeProcess(m_Handle.load(), &status) && status != STILL_ACTIVE;
    m_Ended = true;
    m_EndedAt = std::chrono::steady_clock::now();
    m_EndingSignal = known ? EndingSignalOf(status, m_Forced.load()) : 0;
    if (!known)
        m_ExitCode = -1;
    else if (m_EndingSignal != 0)
        m_ExitCode = 128 + m_EndingSignal;
    else
        m_ExitCode = static_cast<int>(status);
}

bool Process::Start(const std::wstring& program, const std::vector<std::wstring>& arguments,
                    std::string& error, ProcessOptions options)
{
    if (m_Pid > 0 || program.empty() || arguments.empty()) {
        error = m_Pid > 0 ? "a child is already running" : "no program to start";
        return false;
    }
    const std::wstring path = HoldsFolder(program) ? program : FindProgram(program);
    if (path.empty()) {
        error = "spawn " + EncodeUtf8(program) + ": no such program in PATH";
        return false;
    }
    if (IsBatchFile(path)) {
        error = "spawn " + EncodeUtf8(path) + ": a batch file is not started";
        return false;
    }
    std::wstring commandLine = CommandLineOf(arguments);
    if (commandLine.size() >= kMaxCommandLine) {
        error = "spawn " + EncodeUtf8(path) + ": the command line is too long";
        return false;
    }

    HANDLE outputEnd = nullptr;
    HANDLE errorEnd = nullptr;
    std::unique_ptr<Pipe, PipeDeleter> output = Pipe::Open(outputEnd, error);
    const ScopedHandle childOutput(outputEnd);
    std::unique_ptr<Pipe, PipeDeleter> errors = output ? Pipe::Open(errorEnd, error) : nullptr;
    const ScopedHandle childErrors(errorEnd);
    if (!errors)
        return false;
    HANDLE inputEnd = nullptr;
    HANDLE parentEnd = nullptr;
    if (options.inputPipe) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(&inputEnd, &parentEnd, &inherit, kPipeBytes)) {
            error = "pipe: " + SystemErrorText(GetLastError());
            return false;
        }
        SetHandleInformation(parentEnd, HANDLE_FLAG_INHERIT, 0);
    } else if ((inputEnd = OpenNullDevice()) == nullptr) {
        error = "NUL: " + SystemErrorText(GetLastError());
        return false;
    }
    const ScopedHandle childInput(inputEnd);
    ScopedHandle parentInput(parentEnd);

    // Only the child's three ends are inherited, so that a child started by another thread at
    // the same time never holds our pipes open.
    const InheritedHandles inherited({childInput.Get(), childOutput.Get(), childErrors.Get()});
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb =
        inherited.Get() != nullptr ? sizeof(STARTUPINFOEXW) : sizeof(STARTUPINFOW);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = childInput.Get();
    startup.StartupInfo.hStdOutput = childOutput.Get();
    startup.StartupInfo.hStdError = childErrors.Get();
    startup.lpAttributeList = inherited.Get();
    // Suspended until it is in its job, so that nothing it starts escapes the job. A console
    // child shares our console when we have one (so that a Ctrl+Break can reach it); without
    // one it gets a console of its own that nobody sees.
    DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
    if (inherited.Get() != nullptr)
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    if (options.ownProcessGroup)
        flags |= CREATE_NEW_PROCESS_GROUP;
    PROCESS_INFORMATION created{};
    {
        // Not while a child's console is borrowed: that one would pass on to this child.
        std::lock_guard lock(g_ConsoleLock);
        if (!HasConsole())
            flags |= CREATE_NO_WINDOW;
        if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                            nullptr, nullptr, &startup.StartupInfo, &created)) {
            error = "spawn " + EncodeUtf8(path) + ": " + SystemErrorText(GetLastError());
            return false;
        }
    }
    const ScopedHandle thread(created.hThread);
    // Without a job (one can't be made or joined) a forced stop ends the child alone.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr && !AssignProcessToJobObject(job, created.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    ResumeThread(created.hThread);

    m_Pid = static_cast<int>(created.dwProcessId);
    m_Ended = false;
    m_EndingSignal = 0;
    m_ExitCode = 0;
    m_OwnProcessGroup = options.ownProcessGroup;
    m_Output = std::move(output);
    m_Error = std::move(errors);
    m_Input = parentInput.Release();
    m_Job.store(job);
    m_Handle.store(created.hProcess);
    return true;
}

bool Process::Await(unsigned milliseconds)
{
    if (m_Output)
        m_Output->Arm();
    if (m_Error)
        m_Error->Arm();
    HANDLE watched[3];
    DWORD count = 0;
    for (HANDLE handle :
         {m_Output ? m_Output->WaitHandle() : nullptr, m_Error ? m_Error->WaitHandle() : nullptr,
          m_Ended ? nullptr : static_cast<HANDLE>(m_Handle.load())})
        if (handle != nullptr)
            watched[count++] = handle;
    if (count == 0)
        return true;
    const DWORD result = WaitForMultipleObjects(count, watched, FALSE, milliseconds);
    if (result == WAIT_FAILED)
        return false;
    if (m_Output)
        m_Output->Collect();
    if (m_Error) {
        m_Error->Collect();
        m_Error->Drop(); // what the child writes on standard error is read and dropped
    }
    if (!m_Ended && WaitForSingleObject(m_Handle.load(), 0) == WAIT_OBJECT_0)
        Reaped();
    return true;
}

long Process::ReadOutput(char* buffer, std::size_t capacity)
{
    if (!m_Output)
        return -1;
    while (true) {
        Pipe& output = *m_Output;
        if (output.HasBytes()) {
            const DWORD count =
                static_cast<DWORD>(std::min<std::size_t>(capacity, output.held - output.offset));
            std::copy_n(output.buffer + output.offset, count, buffer);
            output.offset += count;
            return static_cast<long>(count);
        }
        if (output.failed)
            return -1;
        if (output.ended)
            return 0;
        // Once the child has ended, the pipe is read for kDrainAfterEndMs in all, however
        // many calls that takes.
        DWORD timeout = INFINITE;
        if (m_Ended) {
            const int left = kDrainAfterEndMs - MillisecondsSince(m_EndedAt);
            if (left <= 0)
                return 0; // a descendant holds the pipe: what the child wrote has been read
            timeout = static_cast<DWORD>(left);
        }
        if (!Await(timeout))
            return -1;
    }
}

bool Process::IsRunning()
{
    if (m_Pid <= 0 || m_Ended)
        return false;
    if (WaitForSingleObject(m_Handle.load(), 0) == WAIT_TIMEOUT)
        return true;
    Reaped();
    return false;
}

int Process::Wait()
{
    if (m_Pid <= 0)
        return -1;
    // Keep emptying both pipes while waiting: a child blocked on a full pipe would never end.
    while (!m_Ended) {
        if (!Await(INFINITE)) {
            WaitForSingleObject(m_Handle.load(), INFINITE);
            Reaped();
            break;
        }
        if (m_Output)
            m_Output->Drop();
    }
    return m_ExitCode;
}

void Process::Stop(bool force)
{
    const HANDLE process = m_Handle.load();
    if (process == nullptr)
        return;
    const HANDLE job = m_Job.load();
    if (force) {
        m_Forced.store(true);
        if (job == nullptr || !TerminateJobObject(job, kForcedExitCode))
            TerminateProcess(process, kForcedExitCode);
        return;
    }
    if (WaitForSingleObject(process, 0) != WAIT_TIMEOUT)
        return; // ended: there is nobody left to ask
    const auto id = static_cast<DWORD>(GetProcessId(process));
    // Sent to a process that leads no group, the event would reach every process of the
    // console, this one included.
    if (m_OwnProcessGroup)
        SendBreak(id);
    std::set<DWORD> processes = ProcessesOf(job);
    processes.insert(id);
    CloseMainWindows(processes);
}

void Process::CloseInput()
{
    if (m_Input != nullptr)
        CloseHandle(m_Input);
    m_Input = nullptr;
}

bool MakeExecutable(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(windows_backend::SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

namespace {

std::vector<std::wstring> Split(std::wstring_view text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    while (true) {
        const std::size_t end = text.find(separator);
        parts.emplace_back(text.substr(0, end));
        if (end == std::wstring_view::npos)
            return parts;
        text.remove_prefix(end + 1);
    }
}

// The file at `path` with its name as the folder spells it; nothing for a folder or nothing.
std::optional<std::wstring> ExistingFile(const std::wstring& folder, const std::wstring& name)
{
    if (name.find_first_of(L"*?") != std::wstring::npos)
        return std::nullopt;
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        FindFirstFileW(windows_backend::SystemPath(folder + name).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return std::nullopt;
    FindClose(search);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    return folder + found.cFileName;
}

} // namespace

std::wstring FindProgram(const std::wstring& name)
{
    if (name.empty())
        return {};
    if (HoldsFolder(name))
        return name;
    std::vector<std::wstring> extensions;
    for (std::wstring& extension :
         Split(GetEnvironmentValue(L"PATHEXT").value_or(L".COM;.EXE;.BAT;.CMD"), L';'))
        if (!extension.empty())
            extensions.push_back(std::move(extension));
    const bool hasKnownExtension =
        std::any_of(extensions.begin(), extensions.end(), [&](const std::wstring& extension) {
            return EndsWithIgnoringCase(name, extension);
        });
    for (std::wstring folder : Split(GetEnvironmentValue(L"PATH").value_or(L""), L';')) {
        // A folder of PATH may be written in quotes. A relative one (the current folder among
        // them) is passed over: a program we start never comes from there.
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        if (!IsAbsolutePath(folder))
            continue;
        if (!IsPathSeparator(folder.back()))
            folder += kPathSeparator;
        if (hasKnownExtension)
            if (auto file = ExistingFile(folder, name))
                return *file;
        for (const std::wstring& extension : extensions)
            if (auto file = ExistingFile(folder, name + extension))
                return *file;
    }
    return {};
}

bool StartIndependent(const std::wstring& program, const std::vector<std::wstring>& arguments,
                      std::string& error)
{
    const std::wstring found = FindProgram(program);
    if (found.empty() || arguments.empty()) {
        error = "no program " + EncodeUtf8(program);
        return false;
    }
    if (IsBatchFile(found)) {
        error = "cannot start " + EncodeUtf8(found) + ": a batch file is not started";
        return false;
    }
    std::wstring commandLine = CommandLineOf(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    // No console and no handle of ours; out of the job this process may be in (which would
    // end the program with it), where that job lets it go.
    DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT |
                  CREATE_BREAKAWAY_FROM_JOB;
    BOOL started = CreateProcessW(found.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags,
                                  nullptr, nullptr, &startup, &created);
    if (!started && GetLastError() == ERROR_ACCESS_DENIED) {
        flags &= ~static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB);
        started = CreateProcessW(found.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags,
                                 nullptr, nullptr, &startup, &created);
    }
    if (!started) {
        error = "cannot start " + EncodeUtf8(found) + ": " + SystemErrorText(GetLastError());
        return false;
    }
    CloseHandle(created.hThread);
    CloseHandle(created.hProcess);
    return true;
}

} // namespace platform
