#pragma once

#include <cstdint>
#include <string>

namespace Utils {

// The outcome of one free-space query; all fields stay 0 until a query succeeds.
class HardDiskManager {
public:
    virtual ~HardDiskManager() = default;

    // `root` is the volume to ask about (any path on it). Logs the system error on failure.
    bool CheckFreeSpace(const std::wstring& root);

    std::uint64_t m_FreeBytesForCaller = 0;
    std::uint64_t m_TotalBytes = 0;
    std::uint64_t m_TotalFreeBytes = 0;
};

} // namespace Utils
