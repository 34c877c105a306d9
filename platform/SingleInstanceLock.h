#pragma once

#include <string>
#include <string_view>

namespace platform {

// A system-wide named lock held by at most one process: an exclusive lock on a file in the
// user's runtime folder. The system releases it when the holding process ends.
class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    static std::wstring FileOf(std::wstring_view objectName);

    // False when another process holds the lock or the lock can't be made.
    bool TryAcquire(std::wstring_view objectName);
    void Release();
    bool IsHeld() const { return m_Descriptor >= 0; }

private:
    int m_Descriptor = -1;
};

} // namespace platform
