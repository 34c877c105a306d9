#include "platform/Random.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace platform {

namespace {

bool FillFrom(int source, std::uint8_t* bytes, std::size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = source < 0 ? getrandom(bytes + filled, size - filled, 0)
                                       : read(source, bytes + filled, size - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

// The kernel's call, else its device (kernels before 3.17). Written without the C++ library's
// random device, which asks the C library for calls of its newest version only.
void FillRandom(void* bytes, std::size_t size)
{
    auto* out = static_cast<std::uint8_t*>(bytes);
    if (FillFrom(-1, out, size))
        return;
    const int device = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    const bool filled = device >= 0 && FillFrom(device, out, size);
    if (device >= 0)
        close(device);
    if (filled)
        return;
    // Neither: values that still differ from call to call and from process to process.
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t state =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(getpid()) << 32) ^ counter.fetch_add(0x9E3779B97F4A7C15);
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        out[i] = static_cast<std::uint8_t>(state >> 56);
    }
}

} // namespace platform
