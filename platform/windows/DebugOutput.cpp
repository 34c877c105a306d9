#include "platform/DebugOutput.h"

#include "platform/Utf8.h"
#include "platform/windows/Backend.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace platform {

namespace {

std::atomic<DebugOutputSink> g_Sink{nullptr};
// One writer at a time, so that entries of different threads never interleave: the system
// promises that of no pipe, nor of appends to a file (Wine's mix). It also guards g_File, so
// that a file that is let go is closed while nobody writes to it.
std::mutex g_WriteLock;
HANDLE g_File = INVALID_HANDLE_VALUE;
std::atomic<const std::wstring*> g_FilePath{nullptr};

void WriteWhole(HANDLE file, std::string_view entry)
{
    // A short write, as to a full pipe, is finished with further writes.
    while (!entry.empty()) {
        DWORD written = 0;
        if (!WriteFile(file, entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr) ||
            written == 0)
            return;
        entry.remove_prefix(written);
    }
}

void ToDebugger(std::string_view entry)
{
    std::wstring text = DecodeUtf8(entry);
    OutputDebugStringW(text.c_str());
}

} // namespace

namespace windows_backend {

const wchar_t* DebugOutputFilePath()
{
    const std::wstring* path = g_FilePath.load(std::memory_order_acquire);
    return path && !path->empty() ? path->c_str() : nullptr;
}

} // namespace windows_backend

void EmitDebugOutput(std::string_view utf8Entry)
{
    {
        const std::lock_guard lock(g_WriteLock);
        if (g_File != INVALID_HANDLE_VALUE)
            WriteWhole(g_File, utf8Entry);
    }
    if (const DebugOutputSink sink = g_Sink.load(std::memory_order_acquire)) {
        sink(utf8Entry);
        return;
    }
    ToDebugger(utf8Entry);
    // Also where Linux writes it, when the process has a standard error (a console, a pipe):
    // a silent installation run from a script shows its trace there.
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE) {
        const std::lock_guard lock(g_WriteLock);
        WriteWhole(error, utf8Entry);
    }
}

bool SetDebugOutputFile(const std::wstring& path)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!path.empty()) {
        std::vector<std::uint8_t> descriptor = windows_backend::PrivateSecurityDescriptor(false);
        if (descriptor.empty())
            return false;
        SECURITY_ATTRIBUTES security{sizeof security, descriptor.data(), FALSE};
        // The entry itself is opened, so that a link there is refused rather than followed
        // (Wine opens what a link leads to whatever it is asked, but shows the link by its name).
        const std::wstring system = windows_backend::SystemPath(path);
        const DWORD named = GetFileAttributesW(system.c_str());
        if (named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return false;
        file =
            CreateFileW(system.c_str(), FILE_APPEND_DATA,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &security,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(file, &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
            GetFileType(file) != FILE_TYPE_DISK) {
            CloseHandle(file);
            return false;
        }
    }
    // The path's text stays alive: the crash handler may be reading it this moment, and a
    // handful of them for the run's life cost nothing.
    g_FilePath.store(new std::wstring(path), std::memory_order_release);
    HANDLE previous = INVALID_HANDLE_VALUE;
    {
        const std::lock_guard lock(g_WriteLock);
        previous = g_File;
        g_File = file;
    }
    if (previous != INVALID_HANDLE_VALUE)
        CloseHandle(previous);
    return true;
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink)
{
    return g_Sink.exchange(sink, std::memory_order_acq_rel);
}

} // namespace platform
