#include "platform/CrashHandler.h"

#include "platform/windows/Backend.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <dbghelp.h>
#include <exception>
#include <vector>

namespace platform {

namespace {

std::atomic<CrashFilterFunction> g_Filter{nullptr};
std::atomic<bool> g_Handled{false};
// Made when the handler is installed: a crashed process may have no working heap.
std::vector<std::uint8_t> g_DumpSecurity;

// What the helper thread needs to write the dump and, after a stack overflow, run the filter.
struct CrashReport {
    EXCEPTION_POINTERS* exception;
    DWORD threadId;
    bool runFilter;
};

// The dump goes beside this run's log file ("x.log" gives "x.dmp"): support receives the two
// together. Without a log file there is no agreed place, and no dump. Nothing here allocates:
// the heap may be what broke.
void WriteDump(EXCEPTION_POINTERS* exception, DWORD threadId)
{
    const wchar_t* log = windows_backend::DebugOutputFilePath();
    if (log == nullptr || g_DumpSecurity.empty())
        return;
    wchar_t path[32768];
    const std::size_t length = std::wcslen(log);
    if (length + 5 > std::size(path))
        return;
    std::wmemcpy(path, log, length + 1);
    wchar_t* extension = std::wcsrchr(path, L'.');
    const wchar_t* lastSeparator = std::wcsrchr(path, L'\\');
    if (extension == nullptr || (lastSeparator != nullptr && extension < lastSeparator))
        extension = path + length;
    std::wcscpy(extension, L".dmp");

    // Private to the user, as the log is: the dump holds the process's memory.
    SECURITY_ATTRIBUTES security{sizeof security, g_DumpSecurity.data(), FALSE};
    const windows_backend::ScopedHandle file(
        CreateFileW(path, GENERIC_WRITE, 0, &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return;
    MINIDUMP_EXCEPTION_INFORMATION information{threadId, exception, FALSE};
    MiniDumpWriteDump(
        GetCurrentProcess(), GetCurrentProcessId(), file.Get(),
        static_cast<MINIDUMP_TYPE>(MiniDumpWithThreadInfo | MiniDumpWithUnloadedModules),
        exception ? &information : nullptr, nullptr, nullptr);
}

void RunFilter()
{
    if (const CrashFilterFunction filter = g_Filter.load())
        filter();
}

DWORD WINAPI ReportCrash(void* parameter)
{
    const auto* report = static_cast<const CrashReport*>(parameter);
    // The dump is written from a thread of its own, as the writer walks the crashed thread's
    // stack, which must stand still meanwhile.
    WriteDump(report->exception, report->threadId);
    if (report->runFilter)
        RunFilter();
    return 0;
}

// Writes the dump and runs the filter, once for the whole process, whichever way of crashing
// comes first.
void HandleCrash(EXCEPTION_POINTERS* exception)
{
    if (g_Handled.exchange(true))
        return;
    // A thread whose stack overflowed has a page left to run this on: enough to start a thread,
    // not to run the filter. The filter then runs on the helper while the crashed thread waits.
    const bool overflow =
        exception && exception->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW;
    CrashReport report{exception, GetCurrentThreadId(), overflow};
    constexpr SIZE_T kHelperStack = SIZE_T{256} * 1024;
    const HANDLE helper = CreateThread(nullptr, kHelperStack, &ReportCrash, &report, 0, nullptr);
    if (helper != nullptr) {
        WaitForSingleObject(helper, INFINITE);
        CloseHandle(helper);
    } else if (overflow) {
        return; // no stack and no thread: nothing can run
    }
    if (!overflow)
        RunFilter();
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception)
{
    HandleCrash(exception);
    // Continue the search: the system ends the process as it would have.
    return EXCEPTION_CONTINUE_SEARCH;
}

void OnTerminate()
{
    HandleCrash(nullptr);
    std::abort();
}

void OnAbort(int)
{
    HandleCrash(nullptr);
    // The default action (the runtime's own exit with code 3) follows.
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

} // namespace

void InstallCrashHandler(CrashFilterFunction filter)
{
    g_Filter.store(filter);
    static AlternateSignalStack mainThreadStack;
    if (g_DumpSecurity.empty())
        g_DumpSecurity = windows_backend::PrivateSecurityDescriptor(false);
    SetUnhandledExceptionFilter(&OnUnhandledException);
    std::set_terminate(OnTerminate);
    std::signal(SIGABRT, OnAbort);
}

// The room kept below an overflowing stack for the exception's dispatch and the handler (which
// only starts a thread there). The system's own two pages are too few for the dispatch alone
// under Wine, which then ends the thread without a word.
AlternateSignalStack::AlternateSignalStack()
{
    ULONG size = 64 * 1024;
    SetThreadStackGuarantee(&size);
}

// The guarantee lasts as long as the thread: the system has no way to give the room back.
AlternateSignalStack::~AlternateSignalStack() = default;

} // namespace platform
