#include "platform/SingleInstanceLock.h"

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/linux/NativeText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

enum class Opened { File, Unusable };

// Opens the lock file at `path` when it is the user's own regular file (created if missing).
Opened OpenLockFile(const std::string& path, int& descriptor)
{
    descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return Opened::Unusable;
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(descriptor);
        descriptor = -1;
        return Opened::Unusable;
    }
    return Opened::File;
}

} // namespace

SingleInstanceLock::~SingleInstanceLock()
{
    Release();
}

std::vector<std::wstring> SingleInstanceLock::CandidateFiles(std::wstring_view objectName)
{
    const std::wstring name(objectName);
    if (auto folder = GetEnvironmentValue(kFolderOverride);
        folder && !folder->empty() && folder->front() == kPathSeparator)
        return {*folder + kPathSeparator + name};
    const std::wstring user = std::to_wstring(CurrentUserId());
    std::vector<std::wstring> files;
    const std::wstring runtime = L"/run/user/" + user;
    if (IsSafeParentFolder(runtime))
        files.push_back(runtime + kPathSeparator + name);
    files.push_back(L"/tmp/" + name + L"-" + user);
    // From the account database, not from $HOME: the place must not move with the environment.
    if (const std::wstring home = AccountHomeFolder(); !home.empty() && home.front() == L'/') {
        const std::wstring cache = home + L"/.cache";
        if (IsSafeParentFolder(cache))
            files.push_back(cache + kPathSeparator + name);
    }
    return files;
}

SingleInstanceLock::Result SingleInstanceLock::TryAcquire(std::wstring_view objectName)
{
    if (IsHeld())
        return Result::Acquired;
    if (objectName.empty() || objectName.find(kPathSeparator) != std::wstring_view::npos)
        return Result::Unavailable;
    for (const auto& file : CandidateFiles(objectName)) {
        int descriptor = -1;
        if (OpenLockFile(linux_backend::ToNative(file), descriptor) != Opened::File)
            continue; // somebody else's file, a link, or no place for a file: the next place
        if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            close(descriptor);
            if (held)
                return Result::HeldByAnother;
            continue;
        }
        m_Descriptor = descriptor;
        return Result::Acquired;
    }
    return Result::Unavailable;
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
