#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Result codes in the style of the Windows URL download: 0 success, negative failures.
inline constexpr std::int32_t kDownloadOk = 0;
inline constexpr std::int32_t kDownloadAborted = static_cast<std::int32_t>(0x80004004);
inline constexpr std::int32_t kDownloadCannotConnect = static_cast<std::int32_t>(0x800C0004);
inline constexpr std::int32_t kDownloadResourceNotFound = static_cast<std::int32_t>(0x800C0005);
inline constexpr std::int32_t kDownloadObjectNotFound = static_cast<std::int32_t>(0x800C0006);
inline constexpr std::int32_t kDownloadFailure = static_cast<std::int32_t>(0x800C0008);
inline constexpr std::int32_t kDownloadTimedOut = static_cast<std::int32_t>(0x800C000B);

// A transfer that stays slower than this for its stall time has stalled: a server that stopped
// answering, or trickles bytes so slowly that the package would never arrive.
inline constexpr long kStallBytesPerSecond = 1024;

// Called each time bytes arrive with (bytes so far, total or 0 when unknown); false aborts.
using DownloadProgress = std::function<bool(std::uint64_t received, std::uint64_t total)>;

// Downloads the URL (http, https or file) to `path` without resuming; the file appears only
// when the download is complete and as long as the reply said it would be. Runs on the
// caller's thread; `cancelled` is asked often, also while no bytes arrive, and ends the download
// with kDownloadAborted. A transfer without progress for `stallSeconds` ends with
// kDownloadTimedOut.
std::int32_t DownloadUrlToFile(const std::wstring& url, const std::wstring& path,
                               const DownloadProgress& progress,
                               const std::function<bool()>& cancelled, int stallSeconds);

} // namespace platform
