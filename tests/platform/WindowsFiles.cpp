/*
 * Helpers for Windows tests that set and read a file's access list as SDDL, with the current user
 * written "$USER" in both directions. Links are made and removed by whatever means the running
 * system offers. Under Wine, detected by wine_get_unix_file_name being exported, the host's ln and
 * rm do the work and are polled for completion. On Windows, a folder gets a mount-point junction
 * written as raw reparse data, and a file gets a symbolic link. A Link removes only its own name
 * on destruction.
 */
#include "platform/WindowsFiles.h"

#include "platform/FileSystem.h"
#include "platform/windows/Backend.h"
#include "support/TestSupport.h"

#include <windows.h>

#include <aclapi.h>
#include <cstring>
#include <sddl.h>
#include <vector>
#include <winioctl.h>

namespace test {

namespace {

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    // Searches again from the start after each replacement; the empty-pattern check stops an
    // endless loop when, for example, the user's SID text is empty.
    for (std::size_t at; !from.empty() && (at = text.find(from)) != std::wstring::npos;)
        text.replace(at, from.size(), to);
}

// Under Wine: the host's path of a file; empty on Windows.
std::string HostPath(const std::wstring& path)
{
    using UnixName = char*(CDECL*)(const wchar_t*);
    // Looked up at run time: only Wine's kernel32 exports it, so on Windows the pointer is null
    // and the result empty.
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = unixName ? unixName(path.c_str()) : nullptr;
    std::string result = name ? name : "";
    // Wine returns the name allocated on the process heap, so it is freed there after being
    // copied.
    if (name)
        HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Runs a program of the host under Wine (whose processes can't be waited on) and gives it time
// until `done` holds.
bool RunOnHost(const wchar_t* program, std::wstring line, const std::function<bool()>& done)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    // Both handles are closed at once, since completion is judged only by `done`.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Polls up to 100 times, 50 ms apart, about five seconds in all, and then reports a last check
    // of `done`.
    for (int tries = 0; tries < 100 && !done(); ++tries)
        Sleep(50);
    return done();
}

std::wstring Quoted(const std::string& hostPath)
{
    return L"\"" + Wide(hostPath) + L"\"";
}

// The name is there, whatever it leads to (Wine shows a host's link to a file as that file).
bool NameExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void MakeJunction(const std::wstring& link, const std::wstring& target)
{
    // The junction is an empty folder first; if it can't be created, nothing more is done.
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return;
    const platform::windows_backend::ScopedHandle folder(
        CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // A mount point's reparse data: the target in the kernel's form, then an empty print name.
    const std::wstring substitute = L"\\??\\" + target;
    const auto bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    std::vector<std::uint8_t> data(16 + bytes + 2 * sizeof(wchar_t), 0);
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    const auto dataLength = static_cast<WORD>(data.size() - 8);
    // Substitute name at offset 0 with its byte length, then the print name just past the
    // substitute's nul terminator, with length 0.
    const WORD names[] = {0, bytes, static_cast<WORD>(bytes + sizeof(wchar_t)), 0};
    std::memcpy(data.data(), &tag, 4);
    std::memcpy(data.data() + 4, &dataLength, 2);
    std::memcpy(data.data() + 8, names, 8);
    std::memcpy(data.data() + 16, substitute.c_str(), bytes);
    DWORD returned = 0;
    if (folder.IsValid())
        DeviceIoControl(folder.Get(), FSCTL_SET_REPARSE_POINT, data.data(),
                        static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
}

} // namespace

std::wstring UserSidText()
{
    std::vector<std::uint8_t> sid = platform::windows_backend::CurrentUserSid();
    wchar_t* text = nullptr;
    // An empty string when the SID can't be got or converted; callers then substitute nothing.
    if (sid.empty() || !ConvertSidToStringSidW(sid.data(), &text))
        return {};
    std::wstring result = text;
    LocalFree(text);
    return result;
}

bool SetAccess(const std::wstring& path, std::wstring sddl)
{
    // "$USER" is expanded before parsing, since the SDDL parser knows no such account.
    ReplaceAll(sddl, L"$USER", UserSidText());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return false;
    // The list as given, protected: SetFileSecurityW, which Wine maps to the file's mode as
    // faithfully as it can (its SetNamedSecurityInfoW adds what the parent passes on).
    const BOOL set = SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    return set != 0;
}

std::wstring AccessOf(const std::wstring& path, unsigned long what)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // On failure the text "(unreadable)" is returned instead of SDDL, which no real access list
    // equals.
    if (GetNamedSecurityInfoW(platform::windows_backend::SystemPath(path).c_str(), SE_FILE_OBJECT,
                              what, nullptr, nullptr, nullptr, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return L"(unreadable)";
    wchar_t* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, what, &text,
                                                         nullptr);
    std::wstring sddl = text ? text : L"";
    LocalFree(text);
    LocalFree(descriptor);
    // The user's SID is written back as "$USER" so expected texts don't depend on the account
    // running the tests.
    ReplaceAll(sddl, UserSidText(), L"$USER");
    return sddl;
}

std::set<std::wstring> AllowedAccounts(const std::wstring& sddl)
{
    std::set<std::wstring> accounts;
    // For each allowing entry "(A;...;account)", the account is the field after the last ';'
    // before the closing ')'. For "D:P(A;;FA;;;SY)(A;;FA;;;$USER)" the set is {"SY", "$USER"}.
    for (std::size_t at = 0; (at = sddl.find(L"(A;", at)) != std::wstring::npos; ++at) {
        const std::size_t end = sddl.find(L')', at);
        const std::size_t account = sddl.rfind(L';', end) + 1;
        accounts.insert(sddl.substr(account, end - account));
    }
    return accounts;
}

bool IsReparsePoint(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

Link::Link(std::wstring link, const std::wstring& target)
    : m_Link(std::move(link))
{
    // Under Wine the link is made by the host's ln -s, with the host paths of the target and of
    // the link's folder plus its file name.
    if (const std::string host = HostPath(target); !host.empty()) {
        RunOnHost(L"Z:\\bin\\ln",
                  L"ln -s " + Quoted(host) + L" " +
                      Quoted(HostPath(platform::FolderOf(m_Link)) + "/" +
                             Utf8(platform::FileNameOf(m_Link))),
                  [this] { return NameExists(m_Link); });
    } else if (platform::IsDirectory(target)) {
        MakeJunction(m_Link, target);
    } else {
        // Needs no privilege only where the system allows unprivileged links; otherwise nothing is
        // made and IsMade reports false.
        CreateSymbolicLinkW(m_Link.c_str(), target.c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    }
}

Link::~Link()
{
    // Wine's own removal would follow the link and remove its target.
    if (const std::string host = HostPath(m_Link); !host.empty())
        RunOnHost(L"Z:\\bin\\rm", L"rm " + Quoted(host), [this] { return !NameExists(m_Link); });
    else if (!RemoveDirectoryW(m_Link.c_str()))
        DeleteFileW(m_Link.c_str());
}

} // namespace test
