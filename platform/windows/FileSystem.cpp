#include "platform/FileSystem.h"

#include "platform/Environment.h"
#include "platform/Random.h"
#include "platform/windows/Backend.h"

#include <windows.h>
// windows.h names CopyFileW's A/W switch CopyFile; this file defines platform::CopyFile.
#undef CopyFile
#include <aclapi.h>
#include <algorithm>
#include <knownfolders.h>
#include <memory>
#include <sddl.h>
#include <shlobj.h>

namespace platform {

using windows_backend::CurrentUserSid;
using windows_backend::PrivateSecurityDescriptor;
using windows_backend::ScopedHandle;
using windows_backend::SystemPath;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct LocalFreeDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalFreeDeleter>;

struct FileFacts {
    DWORD attributes = 0;
    std::uint64_t size = 0;
    FILETIME lastWrite{};
};

// The facts of an entry; with `followLinks`, of what a link or junction there leads to.
std::optional<FileFacts> FactsOf(const std::wstring& path, bool followLinks)
{
    if (path.empty())
        return std::nullopt;
    const std::wstring system = SystemPath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(system.c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    FileFacts facts{data.dwFileAttributes,
                    (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                    data.ftLastWriteTime};
    if (!followLinks || (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return facts;
    const ScopedHandle target(CreateFileW(system.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!target.IsValid() || !GetFileInformationByHandle(target.Get(), &info))
        return std::nullopt; // a link that leads nowhere
    return FileFacts{info.dwFileAttributes,
                     (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                     info.ftLastWriteTime};
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// A path that names a device or a pipe rather than a file on a volume: "\\.\pipe\x", "NUL",
// "C:\folder\CON" (the system maps the old device names anywhere), "\\?\GLOBALROOT\...".
bool NamesADevice(const std::wstring& path)
{
    std::wstring full(MAX_PATH, L'\0');
    DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    }
    if (length == 0 || length >= full.size())
        return true; // a name the system can't even resolve is no file to read
    full.resize(length);
    if (StartsWith(full, L"\\\\.\\"))
        return true;
    if (!StartsWith(full, L"\\\\?\\"))
        return false;
    const std::wstring_view rest = std::wstring_view(full).substr(4);
    const bool onADrive = rest.size() >= 2 && rest[1] == L':';
    return !onADrive && !StartsWith(rest, L"UNC\\");
}

std::uint64_t FileTimeValue(const FILETIME& time)
{
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::wstring KnownFolder(const KNOWNFOLDERID& id)
{
    wchar_t* path = nullptr;
    // Not verified: a folder that does not exist yet is still the place to make it.
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
    std::wstring folder = SUCCEEDED(result) && path ? path : L"";
    CoTaskMemFree(path);
    return folder;
}

// The length of the part of `path` that names its root: "C:\" 3, "\" 1, "\\server\share\" up
// to its last separator, "\\?\C:\" 7; 0 for a relative path.
std::size_t RootLength(std::wstring_view path)
{
    std::size_t start = 0;
    if (StartsWith(path, L"\\\\?\\")) {
        start = 4;
        if (StartsWith(path.substr(4), L"UNC\\"))
            start = 8;
        else if (path.size() >= 6 && path[5] == L':')
            return std::min<std::size_t>(path.size(), 7);
    } else if (path.size() >= 2 && path[1] == L':') {
        return path.size() >= 3 && IsPathSeparator(path[2]) ? 3 : 2;
    } else if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
        start = 2;
    } else {
        return !path.empty() && IsPathSeparator(path[0]) ? 1 : 0;
    }
    // A share: its server and share names.
    std::size_t end = start;
    for (int level = 0; level < 2 && end < path.size(); ++level) {
        while (end < path.size() && !IsPathSeparator(path[end]))
            ++end;
        if (end < path.size())
            ++end;
    }
    return end;
}

std::wstring TrimTrailingSeparators(std::wstring path)
{
    const std::size_t root = RootLength(path);
    while (path.size() > std::max<std::size_t>(root, 1) && IsPathSeparator(path.back()))
        path.pop_back();
    return path;
}

std::size_t LastSeparator(const std::wstring& path)
{
    for (std::size_t i = path.size(); i > 0; --i)
        if (IsPathSeparator(path[i - 1]))
            return i - 1;
    return std::wstring::npos;
}

bool WriteAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool CopyBytes(HANDLE from, HANDLE to)
{
    std::vector<char> chunk(65536);
    while (true) {
        DWORD got = 0;
        if (!ReadFile(from, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr))
            return false;
        if (got == 0)
            return true;
        if (!WriteAll(to, std::string_view(chunk.data(), got)))
            return false;
    }
}

// The accounts that may change anything of the user's whatever an access list says: the
// user, the system, the administrators and the installer service.
bool IsTrustedAccount(PSID sid, PSID user)
{
    if (EqualSid(sid, user))
        return true;
    for (const WELL_KNOWN_SID_TYPE type : {WinLocalSystemSid, WinBuiltinAdministratorsSid}) {
        std::uint8_t known[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof known;
        if (CreateWellKnownSid(type, nullptr, known, &size) && EqualSid(sid, known))
            return true;
    }
    // NT SERVICE\TrustedInstaller, which owns the system's own folders.
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return false;
    const bool installer = std::wstring_view(text) ==
                           L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
    LocalFree(text);
    return installer;
}

// Whether an entry of `acl` lets an account other than the trusted ones hold any of `rights`
// on the object itself. A missing list lets everybody do anything.
bool OthersHoldRights(const ACL* acl, PSID user, ACCESS_MASK rights)
{
    if (acl == nullptr)
        return true;
    for (DWORD index = 0; index < acl->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(const_cast<ACL*>(acl), index, &entry))
            return true;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0)
            continue; // only for what is created inside, which gets its own list
        if (header->AceType == ACCESS_DENIED_ACE_TYPE ||
            header->AceType == ACCESS_DENIED_CALLBACK_ACE_TYPE)
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE &&
            header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            return true; // an entry of a kind files don't use: assume the worst
        // The two allowing kinds share their layout up to the account.
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if ((allowed->Mask & rights) != 0 && !IsTrustedAccount(sid, user))
            return true;
    }
    return false;
}

// Rights by which an account can put entries into a folder, or remove or rename what is in it,
// or give itself those rights.
constexpr ACCESS_MASK kChangeRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                      DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL;
// The same without adding: an account that may only add entries of its own can't replace the
// user's (what it adds is its own, and the user's entries don't let it in).
constexpr ACCESS_MASK kReplaceRights =
    FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;

struct DescriptorParts {
    PSID owner = nullptr;
    PACL dacl = nullptr; // null: no list, which lets everybody do anything
    bool isProtected = false;
};

std::optional<DescriptorParts> PartsOf(const void* descriptor)
{
    auto* security = const_cast<void*>(descriptor);
    DescriptorParts parts;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (security == nullptr || !GetSecurityDescriptorOwner(security, &parts.owner, &defaulted) ||
        !GetSecurityDescriptorDacl(security, &present, &parts.dacl, &defaulted) ||
        !GetSecurityDescriptorControl(security, &control, &revision) || parts.owner == nullptr)
        return std::nullopt;
    if (!present)
        parts.dacl = nullptr;
    parts.isProtected = (control & SE_DACL_PROTECTED) != 0;
    return parts;
}

// An account that is neither the user nor the system appears in the list.
bool NamesOthers(const ACL* acl, PSID user)
{
    std::uint8_t system[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof system;
    if (acl == nullptr || !CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size))
        return true;
    for (DWORD index = 0; index < acl->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(const_cast<ACL*>(acl), index, &entry))
            return true;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return true;
        PSID sid = const_cast<DWORD*>(&static_cast<const ACCESS_ALLOWED_ACE*>(entry)->SidStart);
        if (!EqualSid(sid, user) && !EqualSid(sid, system))
            return true;
    }
    return false;
}

std::wstring RandomName(std::size_t length)
{
    static constexpr wchar_t kCharacters[] =
        L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring name;
    for (std::size_t i = 0; i < length; ++i)
        name.push_back(kCharacters[RandomNumber() % (std::size(kCharacters) - 1)]);
    return name;
}

// Clears the read-only attribute, which keeps a file from being removed or replaced (where a
// Linux file's mode does not); true when it was set.
bool ClearReadOnly(const std::wstring& system)
{
    const DWORD attributes = GetFileAttributesW(system.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0)
        return false;
    return SetFileAttributesW(system.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != 0;
}

// Gives the new content of `target` (open as `replacement`, in the same folder) the access list
// that `target` has: a protected list whole, else its own entries, with which the system merges
// what the folder passes on.
bool KeepAccessList(const std::wstring& target, HANDLE replacement)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const LocalMemory descriptorMemory(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (dacl == nullptr || !GetSecurityDescriptorControl(descriptor, &control, &revision))
        return false;
    if ((control & SE_DACL_PROTECTED) != 0)
        return SetSecurityInfo(replacement, SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
    std::vector<const ACE_HEADER*> own;
    DWORD size = sizeof(ACL);
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(dacl, index, &entry))
            return false;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if ((header->AceFlags & INHERITED_ACE) == 0) {
            own.push_back(header);
            size += header->AceSize;
        }
    }
    if (own.empty())
        return true; // all of it comes from the folder
    std::vector<std::uint8_t> buffer(size);
    auto* list = reinterpret_cast<ACL*>(buffer.data());
    if (!InitializeAcl(list, size, dacl->AclRevision))
        return false;
    for (const ACE_HEADER* header : own)
        if (!AddAce(list, dacl->AclRevision, MAXDWORD, const_cast<ACE_HEADER*>(header),
                    header->AceSize))
            return false;
    return SetSecurityInfo(replacement, SE_FILE_OBJECT,
                           DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                           nullptr, nullptr, list, nullptr) == ERROR_SUCCESS;
}

} // namespace

namespace windows_backend {

PrivateFolderVerdict JudgePrivateFolder(const void* descriptor,
                                        const std::vector<std::uint8_t>& userSid)
{
    const auto parts = PartsOf(descriptor);
    if (!parts || userSid.empty())
        return PrivateFolderVerdict::Refused;
    PSID user = const_cast<std::uint8_t*>(userSid.data());
    if (!EqualSid(parts->owner, user) || OthersHoldRights(parts->dacl, user, kChangeRights))
        return PrivateFolderVerdict::Refused;
    if (parts->isProtected && !NamesOthers(parts->dacl, user))
        return PrivateFolderVerdict::Private;
    return PrivateFolderVerdict::Narrow;
}

bool IsSafeParentDescriptor(const void* descriptor, const std::vector<std::uint8_t>& userSid)
{
    const auto parts = PartsOf(descriptor);
    if (!parts || userSid.empty())
        return false;
    PSID user = const_cast<std::uint8_t*>(userSid.data());
    return IsTrustedAccount(parts->owner, user) &&
           !OthersHoldRights(parts->dacl, user, kReplaceRights);
}

} // namespace windows_backend

bool PathExists(const std::wstring& path)
{
    return FactsOf(path, true).has_value();
}

bool IsDirectory(const std::wstring& path)
{
    const auto facts = FactsOf(path, true);
    return facts && (facts->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsRegularFile(const std::wstring& path)
{
    if (path.empty() || NamesADevice(path))
        return false;
    const auto facts = FactsOf(path, true);
    return facts && (facts->attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool IsWritableFolder(const std::wstring& path)
{
    if (!IsDirectory(path))
        return false;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(SystemPath(path).c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                  DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const LocalMemory descriptorMemory(descriptor);
    // The rights of the thread as it is now (impersonating or not), as an impersonation token.
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_DUPLICATE, TRUE, &token) &&
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token))
        return false;
    const ScopedHandle primary(token);
    HANDLE impersonation = nullptr;
    if (!DuplicateToken(token, SecurityImpersonation, &impersonation))
        return false;
    const ScopedHandle checked(impersonation);
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                            FILE_ALL_ACCESS};
    PRIVILEGE_SET privileges{};
    DWORD privilegesSize = sizeof privileges;
    DWORD granted = 0;
    BOOL allowed = FALSE;
    return AccessCheck(descriptor, impersonation, FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY, &mapping,
                       &privileges, &privilegesSize, &granted, &allowed) &&
           allowed;
}

bool MakeDirectory(const std::wstring& path, int* error)
{
    if (CreateDirectoryW(SystemPath(path).c_str(), nullptr))
        return true;
    if (error)
        *error = static_cast<int>(GetLastError());
    return false;
}

bool RemoveFile(const std::wstring& path)
{
    return DeleteFileW(SystemPath(path).c_str()) != 0;
}

bool CreateEmptyFile(const std::wstring& path)
{
    // The entry itself is opened, so that a link there is seen (and refused) instead of being
    // followed to a file of somebody else's choosing.
    const ScopedHandle file(
        CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.IsValid() || !GetFileInformationByHandle(file.Get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        GetFileType(file.Get()) != FILE_TYPE_DISK)
        return false;
    return SetEndOfFile(file.Get()) != 0;
}

bool RenameFile(const std::wstring& from, const std::wstring& to)
{
    return MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING) != 0;
}

bool CopyFileReplacing(const std::wstring& from, const std::wstring& to)
{
    if (!IsRegularFile(from))
        return false;
    const std::wstring target = SystemPath(to);
    // Replaced rather than rewritten, as a running program's file can be renamed or removed
    // only; the copy takes the source's attributes (read-only among them).
    ClearReadOnly(target);
    DeleteFileW(target.c_str());
    return CopyFileW(SystemPath(from).c_str(), target.c_str(), FALSE) != 0;
}

bool CopyFileExclusively(const std::wstring& from, const std::wstring& to)
{
    const std::wstring target = SystemPath(to);
    const ScopedHandle source(CreateFileW(SystemPath(from).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!source.IsValid() || GetFileType(source.Get()) != FILE_TYPE_DISK)
        return false;
    ClearReadOnly(target);
    DeleteFileW(target.c_str());
    // Born with the user's own access list and created only if nothing is there (a file or link
    // put there since the removal makes the copy fail), so nobody hands us a file of theirs.
    std::vector<std::uint8_t> descriptor = PrivateSecurityDescriptor(false);
    if (descriptor.empty())
        return false;
    SECURITY_ATTRIBUTES security{sizeof security, descriptor.data(), FALSE};
    ScopedHandle copy(CreateFileW(target.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!copy.IsValid())
        return false;
    if (!CopyBytes(source.Get(), copy.Get())) {
        CloseHandle(copy.Release());
        DeleteFileW(target.c_str());
        return false;
    }
    return true;
}

bool EnsurePrivateFolder(const std::wstring& path)
{
    const std::wstring system = SystemPath(path);
    std::vector<std::uint8_t> descriptor = PrivateSecurityDescriptor(true);
    const std::vector<std::uint8_t> user = CurrentUserSid();
    if (descriptor.empty() || user.empty())
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.data(), FALSE};
    const bool created = CreateDirectoryW(system.c_str(), &attributes) != 0;
    if (!created && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;

    // The entry itself: a junction or link there (planted by another user, say) is refused,
    // not followed. Wine opens what a link leads to whatever it is asked, but shows the link
    // by its name.
    const DWORD named = GetFileAttributesW(system.c_str());
    if (named == INVALID_FILE_ATTRIBUTES || (named & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return false;
    const ScopedHandle folder(CreateFileW(
        system.c_str(), READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder.IsValid() || !GetFileInformationByHandle(folder.Get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return false;
    if (created)
        return true; // made with the private list just now
    PSECURITY_DESCRIPTOR current = nullptr;
    if (GetSecurityInfo(folder.Get(), SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &current) != ERROR_SUCCESS)
        return false;
    const LocalMemory currentMemory(current);
    switch (windows_backend::JudgePrivateFolder(current, user)) {
    case windows_backend::PrivateFolderVerdict::Private:
        return true;
    case windows_backend::PrivateFolderVerdict::Narrow:
        // Narrowed to the user and the system, as a new one is made: the folder's own list,
        // protected. What is inside keeps its entries, as a Linux folder's files keep their
        // modes (and Wine maps this call, unlike SetSecurityInfo, to the folder's mode exactly).
        return SetKernelObjectSecurity(folder.Get(), DACL_SECURITY_INFORMATION,
                                       descriptor.data()) != 0;
    case windows_backend::PrivateFolderVerdict::Refused:
        break;
    }
    return false;
}

bool IsSafeParentFolder(const std::wstring& path)
{
    if (path.empty())
        return false;
    const ScopedHandle folder(CreateFileW(SystemPath(path).c_str(),
                                          READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder.IsValid() || !GetFileInformationByHandle(folder.Get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return false;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder.Get(), SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const LocalMemory descriptorMemory(descriptor);
    return windows_backend::IsSafeParentDescriptor(descriptor, CurrentUserSid());
}

std::wstring MakeFreshPrivateFolder(const std::wstring& parent, const std::wstring& prefix)
{
    std::wstring base = parent;
    if (base.empty() || !IsPathSeparator(base.back()))
        base.push_back(kPathSeparator);
    std::vector<std::uint8_t> descriptor = PrivateSecurityDescriptor(true);
    if (descriptor.empty())
        return {};
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.data(), FALSE};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring candidate = base + prefix + RandomName(6);
        if (CreateDirectoryW(SystemPath(candidate).c_str(), &attributes))
            return candidate;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

std::wstring CurrentFolder()
{
    std::wstring folder(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
        if (length == 0)
            return {};
        if (length < folder.size()) {
            folder.resize(length);
            return folder;
        }
        folder.resize(length);
    }
}

std::wstring AbsolutePath(const std::wstring& path)
{
    if (path.empty())
        return CurrentFolder();
    // The system's own resolution, by text alone: the current folder (of the path's drive),
    // "." and ".." levels, '/' as a separator.
    std::wstring full(path.size() + MAX_PATH, L'\0');
    while (true) {
        const DWORD length =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return path;
        if (length < full.size()) {
            full.resize(length);
            return TrimTrailingSeparators(full);
        }
        full.resize(length);
    }
}

std::optional<std::uint64_t> FileSize(const std::wstring& path)
{
    const auto facts = FactsOf(path, true);
    if (!facts)
        return std::nullopt;
    return facts->size;
}

std::optional<std::int64_t> SecondsSinceModified(const std::wstring& path)
{
    const auto facts = FactsOf(path, false);
    if (!facts)
        return std::nullopt;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    constexpr std::int64_t kTicksPerSecond = 10'000'000;
    return (static_cast<std::int64_t>(FileTimeValue(now)) -
            static_cast<std::int64_t>(FileTimeValue(facts->lastWrite))) /
           kTicksPerSecond;
}

std::FILE* OpenFile(const std::wstring& path, const char* mode)
{
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(SystemPath(path).c_str(), wideMode.c_str());
}

std::optional<std::string> ReadFileBytes(const std::wstring& path, std::size_t maxBytes)
{
    // Nothing but a file on a volume is read: a pipe or a device (NUL, CON, a named pipe) could
    // keep us reading for ever, and opening some has effects of its own (a pipe's client end
    // takes one of the server's instances), so they are not even opened.
    if (!IsRegularFile(path))
        return std::nullopt;
    const ScopedHandle file(CreateFileW(SystemPath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.IsValid() || GetFileType(file.Get()) != FILE_TYPE_DISK ||
        !GetFileSizeEx(file.Get(), &size) || static_cast<std::uint64_t>(size.QuadPart) > maxBytes)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    std::vector<char> chunk(65536);
    while (true) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr))
            return std::nullopt;
        if (got == 0)
            break;
        if (bytes.size() + got > maxBytes)
            return std::nullopt;
        bytes.append(chunk.data(), got);
    }
    return bytes;
}

bool WriteFileAtomically(const std::wstring& path, std::string_view bytes)
{
    const std::wstring target = SystemPath(path);
    const DWORD existing = GetFileAttributesW(target.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES &&
        (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return false;

    const std::wstring temporary =
        SystemPath(path + L".tmp" + std::to_wstring(GetCurrentProcessId()) + L"_" + RandomName(8));
    ScopedHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return false;
    bool written = WriteAll(file.Get(), bytes) && FlushFileBuffers(file.Get());
    if (written && existing != INVALID_FILE_ATTRIBUTES)
        written = KeepAccessList(target, file.Get());
    const bool closed = CloseHandle(file.Release()) != 0;
    // A read-only file is replaced as on Linux, and stays read-only.
    const bool wasReadOnly = written && closed && ClearReadOnly(target);
    if (wasReadOnly)
        SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_READONLY);
    if (!written || !closed ||
        !MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (wasReadOnly)
            SetFileAttributesW(target.c_str(), existing);
        SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

std::wstring FileNameOf(const std::wstring& path)
{
    const std::size_t separator = LastSeparator(path);
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::vector<std::wstring> ListFolder(const std::wstring& path)
{
    std::vector<std::wstring> names;
    std::wstring pattern = path;
    if (!pattern.empty() && !IsPathSeparator(pattern.back()))
        pattern.push_back(kPathSeparator);
    pattern.push_back(L'*');
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileExW(SystemPath(pattern).c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..")
            names.emplace_back(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return names;
}

std::wstring FolderOf(const std::wstring& path)
{
    const std::size_t separator = LastSeparator(path);
    if (separator == std::wstring::npos)
        return {};
    // The root keeps its separator: "C:\x" is in "C:\".
    const std::size_t root = RootLength(path);
    if (separator < root)
        return path.substr(0, root);
    return path.substr(0, separator);
}

std::wstring NearestExistingAncestor(const std::wstring& path)
{
    std::wstring candidate = TrimTrailingSeparators(path);
    while (!candidate.empty()) {
        if (PathExists(candidate))
            return candidate;
        const std::wstring parent = FolderOf(candidate);
        if (parent == candidate)
            break;
        candidate = parent;
    }
    return {};
}

std::wstring ExecutablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    while (path.size() <= 32768) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2); // cut short: a larger buffer
    }
    return {};
}

std::wstring TempFolder()
{
    std::wstring folder(MAX_PATH + 1, L'\0');
    DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length >= folder.size()) {
        folder.resize(length);
        length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    }
    if (length == 0 || length >= folder.size())
        return {};
    folder.resize(length);
    if (!IsPathSeparator(folder.back()))
        folder.push_back(kPathSeparator);
    return folder;
}

std::wstring HomeFolder()
{
    if (auto profile = GetEnvironmentValue(L"USERPROFILE"); profile && IsAbsolutePath(*profile))
        return *profile;
    return AccountHomeFolder();
}

std::wstring UserDataFolder()
{
    // The environment's APPDATA first, as the installer's records have always been found there;
    // the known folder when it is not set.
    if (auto folder = GetEnvironmentValue(L"APPDATA"); folder && IsAbsolutePath(*folder))
        return *folder;
    return KnownFolder(FOLDERID_RoamingAppData);
}

std::wstring LocalAppDataFolder()
{
    // As the roaming folder: the environment's LOCALAPPDATA first.
    if (auto folder = GetEnvironmentValue(L"LOCALAPPDATA"); folder && IsAbsolutePath(*folder))
        return *folder;
    return KnownFolder(FOLDERID_LocalAppData);
}

std::wstring CommonDocumentsFolder()
{
    return KnownFolder(FOLDERID_PublicDocuments);
}

std::wstring ProgramFilesFolder()
{
    if (auto folder = GetEnvironmentValue(L"TOVANEL_PROGRAMS_FOLDER"); folder && !folder->empty())
        return *folder;
    // The 32-bit programs' folder first, where earlier versions of the product were installed
    // for every user.
    if (std::wstring folder = KnownFolder(FOLDERID_ProgramFilesX86); !folder.empty())
        return folder;
    return KnownFolder(FOLDERID_ProgramFiles);
}

std::wstring UserConfigFolder()
{
    // The per-user store is the registry here; settings kept as files go with the roaming
    // profile.
    return UserDataFolder();
}

std::wstring UserCacheFolder()
{
    return LocalAppDataFolder();
}

std::wstring AccountHomeFolder()
{
    return KnownFolder(FOLDERID_Profile);
}

unsigned CurrentUserId()
{
    // The relative identifier, the last part of the user's security identifier: a number that
    // stays the user's (500 for the built-in administrator, 1000 on for accounts made later),
    // as a user's number does on Linux.
    std::vector<std::uint8_t> user = CurrentUserSid();
    if (user.empty())
        return 0;
    PSID sid = user.data();
    const UCHAR count = *GetSidSubAuthorityCount(sid);
    return count == 0 ? 0 : static_cast<unsigned>(*GetSidSubAuthority(sid, count - 1));
}

} // namespace platform
