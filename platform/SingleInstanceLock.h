#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A named lock held by at most one process of the current user: an exclusive lock on a file in
// a place of that user's. The place does not follow the environment (a changed XDG_RUNTIME_DIR
// after su must not let a second installer run), and nobody else can block it: in order, the
// user's runtime folder /run/user/<uid>, then "/tmp/<name>-<uid>", then the user's cache folder
// from the password database. A place that another user got to first, or a link, is passed
// over. The system releases the lock when the holding process ends.
//
// On Windows the lock is a named mutex in the session's namespace: whoever creates it holds it,
// and it is gone when the last handle on it closes.
class SingleInstanceLock {
public:
    enum class Result { Acquired, HeldByAnother, Unavailable };

#ifndef _WIN32
    // Names the folder to use instead of the places above (tests and isolated runs).
    static constexpr const wchar_t* kFolderOverride = L"TOVANEL_INSTANCE_LOCK_FOLDER";
#endif

    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

#ifndef _WIN32
    // The lock files that are tried, in order.
    static std::vector<std::wstring> CandidateFiles(std::wstring_view objectName);
#endif

    // Acquired also when this object holds the lock already.
    Result TryAcquire(std::wstring_view objectName);
    void Release();
#ifdef _WIN32
    bool IsHeld() const
    {
        return m_Mutex != nullptr;
    }

private:
    void* m_Mutex = nullptr;
#else
    bool IsHeld() const
    {
        return m_Descriptor >= 0;
    }

private:
    int m_Descriptor = -1;
#endif
};

} // namespace platform
