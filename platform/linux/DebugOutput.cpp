#include "platform/DebugOutput.h"

#include "platform/linux/NativeText.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<DebugOutputSink> g_Sink{nullptr};
std::atomic<int> g_File{-1};

void WriteWhole(int descriptor, std::string_view entry)
{
    // One write carries the whole entry, so entries of different threads never interleave;
    // a short write (a full pipe) is finished with further writes.
    while (!entry.empty()) {
        const ssize_t written = write(descriptor, entry.data(), entry.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        entry.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

void EmitDebugOutput(std::string_view utf8Entry)
{
    if (const int file = g_File.load(std::memory_order_acquire); file >= 0)
        WriteWhole(file, utf8Entry);
    if (const DebugOutputSink sink = g_Sink.load(std::memory_order_acquire)) {
        sink(utf8Entry);
        return;
    }
    WriteWhole(STDERR_FILENO, utf8Entry);
}

bool SetDebugOutputFile(const std::wstring& path)
{
    int file = -1;
    if (!path.empty()) {
        file = open(linux_backend::ToNative(path).c_str(),
                    O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0)
            return false;
    }
    // The old file stays open: a thread may be writing to it this moment, and a handful of
    // descriptors for the run's life cost nothing.
    g_File.store(file, std::memory_order_release);
    return true;
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink)
{
    return g_Sink.exchange(sink, std::memory_order_acq_rel);
}

} // namespace platform
