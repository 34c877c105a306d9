/*
 * Fills a buffer with random bytes from the system's preferred generator, or from
 * std::random_device byte by byte when that call fails or the size exceeds ULONG_MAX.
 */
#include "platform/Random.h"

#include <windows.h>

#include <bcrypt.h>
#include <random>

namespace platform {

void FillRandom(void* bytes, std::size_t size)
{
    auto* out = static_cast<unsigned char*>(bytes);
    // An NTSTATUS of zero or above means success. A larger size would be truncated by the ULONG
    // cast, so it goes to the fallback instead.
    if (size <= ULONG_MAX && BCryptGenRandom(nullptr, out, static_cast<ULONG>(size),
                                             BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0)
        return;
    std::random_device device;
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<unsigned char>(device());
}

} // namespace platform
