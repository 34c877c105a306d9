#include "platform/DebugOutput.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<DebugOutputSink> g_Sink{nullptr};

void WriteToStandardError(std::string_view entry)
{
    // One write carries the whole entry, so entries of different threads never interleave;
    // a short write (a full pipe) is finished with further writes.
    while (!entry.empty()) {
        const ssize_t written = write(STDERR_FILENO, entry.data(), entry.size());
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
    if (const DebugOutputSink sink = g_Sink.load(std::memory_order_acquire)) {
        sink(utf8Entry);
        return;
    }
    WriteToStandardError(utf8Entry);
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink)
{
    return g_Sink.exchange(sink, std::memory_order_acq_rel);
}

} // namespace platform
