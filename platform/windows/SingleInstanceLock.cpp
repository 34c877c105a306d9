#include "platform/SingleInstanceLock.h"

#include <windows.h>

namespace platform {

SingleInstanceLock::~SingleInstanceLock()
{
    Release();
}

SingleInstanceLock::Result SingleInstanceLock::TryAcquire(std::wstring_view objectName)
{
    if (IsHeld())
        return Result::Acquired;
    // A backslash would name another namespace ("Global\") or no valid object at all; the
    // system takes names shorter than MAX_PATH.
    if (objectName.empty() || objectName.size() >= MAX_PATH ||
        objectName.find(L'\\') != std::wstring_view::npos ||
        objectName.find(L'\0') != std::wstring_view::npos)
        return Result::Unavailable;
    const std::wstring name(objectName);
    const HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    if (mutex == nullptr)
        return Result::Unavailable; // another kind of object of that name, for one
    // The mutex's existence is the lock, whether its owner still holds it or ended without
    // releasing it (an abandoned mutex is still somebody's open handle): the second handle is
    // closed at once, so that the mutex goes with the last holder's.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return Result::HeldByAnother;
    }
    m_Mutex = mutex;
    return Result::Acquired;
}

void SingleInstanceLock::Release()
{
    if (!IsHeld())
        return;
    // Owned by the thread that created it; from another thread the release fails harmlessly,
    // and closing the last handle is what frees the name.
    ReleaseMutex(m_Mutex);
    CloseHandle(m_Mutex);
    m_Mutex = nullptr;
}

} // namespace platform
