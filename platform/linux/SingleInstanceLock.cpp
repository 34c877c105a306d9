#include "platform/SingleInstanceLock.h"

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/linux/NativeText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

SingleInstanceLock::~SingleInstanceLock()
{
    Release();
}

std::wstring SingleInstanceLock::FileOf(std::wstring_view objectName)
{
    std::wstring folder = L"/tmp";
    if (auto runtime = GetEnvironmentValue(L"XDG_RUNTIME_DIR");
        runtime && !runtime->empty() && runtime->front() == L'/')
        folder = *runtime;
    if (folder.back() != kPathSeparator)
        folder.push_back(kPathSeparator);
    return folder + std::wstring(objectName);
}

bool SingleInstanceLock::TryAcquire(std::wstring_view objectName)
{
    if (IsHeld())
        return true;
    if (objectName.empty() || objectName.find(kPathSeparator) != std::wstring_view::npos)
        return false;
    const std::string path = linux_backend::ToNative(FileOf(objectName));
    // No symbolic links: in a shared folder such as /tmp another user could plant one.
    int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0 && (errno == EACCES || errno == EPERM)) {
        // Another user's lock file in a shared folder: a lock on a read-only descriptor still
        // excludes, and a file left behind by an ended process must not block us for good.
        descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (descriptor < 0)
        return false;
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        close(descriptor);
        return false;
    }
    m_Descriptor = descriptor;
    return true;
}

void SingleInstanceLock::Release()
{
    if (!IsHeld())
        return;
    // The file stays: removing it would let a later process lock a new file while an older
    // one still holds the removed one.
    flock(m_Descriptor, LOCK_UN);
    close(m_Descriptor);
    m_Descriptor = -1;
}

} // namespace platform
