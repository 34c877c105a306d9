#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Internal to the Windows backend: what its files share. No windows.h here: handles are void*.
namespace platform::windows_backend {

// A kernel handle, closed with the object. Both null and INVALID_HANDLE_VALUE mean "none".
class ScopedHandle {
public:
    explicit ScopedHandle(void* handle = nullptr)
        : m_Handle(handle)
    {
    }
    ~ScopedHandle();
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    void* Get() const { return m_Handle; }
    bool IsValid() const;
    void* Release();
    void Reset(void* handle = nullptr); // closes the one held

private:
    void* m_Handle;
};

// `path` as the file functions take it. An absolute path from MAX_PATH - 12 characters on gets
// the "\\?\" form, which lifts the length limit but leaves "." and ".." levels and '/' to the
// caller: such a path is resolved to its full form first.
std::wstring SystemPath(const std::wstring& path);

// The security identifier of the user this process runs as (the token's user), as bytes.
std::vector<std::uint8_t> CurrentUserSid();

// A self-relative security descriptor (as bytes): owned by the current user, with a protected
// access list that grants full access to the user and to the system, and nobody else. With
// `inheritable` the entries pass on to everything created inside (for folders).
std::vector<std::uint8_t> PrivateSecurityDescriptor(bool inheritable);

// What making an existing folder the user's private one comes to, by its owner and access list
// (a security descriptor): a folder of another owner, or one that others may change, is
// refused; the user's own is kept when its protected list names only the user and the system,
// and is narrowed to them otherwise.
enum class PrivateFolderVerdict { Refused, Private, Narrow };
PrivateFolderVerdict JudgePrivateFolder(const void* descriptor,
                                        const std::vector<std::uint8_t>& userSid);

// Whether a folder of this owner and access list keeps others from removing or renaming the
// user's entries in it: owned by the user, the system, the administrators or the installer
// service, and nobody else may remove entries or change the folder (adding entries of their own,
// which they then own, is allowed, as in a sticky folder).
bool IsSafeParentDescriptor(const void* descriptor, const std::vector<std::uint8_t>& userSid);

// The file the debugger output also goes to, for the crash handler to put its dump beside;
// null when there is none. The text stays valid for the life of the process.
const wchar_t* DebugOutputFilePath();

} // namespace platform::windows_backend
