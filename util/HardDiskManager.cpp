/*
 * Asks the platform about a volume's space and keeps the three figures in the public fields.
 */
#include "util/HardDiskManager.h"

#include "platform/SystemInfo.h"
#include "util/Log.h"

namespace Utils {

bool HardDiskManager::CheckFreeSpace(const std::wstring& root)
{
    platform::DiskSpace space;
    long errorCode = 0;
    if (!platform::QueryDiskSpace(root, space, errorCode)) {
        LogRaw(L"HardDiskManager::CheckFreeSpace FAIL code=%ld\r\n", errorCode);
        return false;
    }
    // The fields change only on success; a failed query leaves whatever an earlier query stored.
    m_FreeBytesForCaller = space.freeBytesForCaller;
    m_TotalBytes = space.totalBytes;
    m_TotalFreeBytes = space.totalFreeBytes;
    return true;
}

} // namespace Utils
