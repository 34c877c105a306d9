#include "platform/windows/Backend.h"

#include "platform/FileSystem.h"

#include <windows.h>

#include <sddl.h>

namespace platform::windows_backend {

ScopedHandle::~ScopedHandle()
{
    if (IsValid())
        CloseHandle(m_Handle);
}

bool ScopedHandle::IsValid() const
{
    return m_Handle != nullptr && m_Handle != INVALID_HANDLE_VALUE;
}

void ScopedHandle::Reset(void* handle)
{
    if (IsValid())
        CloseHandle(m_Handle);
    m_Handle = handle;
}

void* ScopedHandle::Release()
{
    void* handle = m_Handle;
    m_Handle = nullptr;
    return handle;
}

namespace {

bool StartsWith(std::wstring_view text, std::wstring_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::wstring FullPathName(const std::wstring& path)
{
    std::wstring full(path.size() + MAX_PATH, L'\0');
    while (true) {
        const DWORD length =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return {};
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

} // namespace

std::wstring SystemPath(const std::wstring& path)
{
    // CreateDirectoryW's limit is the lowest: room is kept for an 8.3 name.
    constexpr std::size_t kLongFrom = MAX_PATH - 12;
    if (path.size() < kLongFrom || StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\"))
        return path;
    std::wstring full = FullPathName(path);
    if (full.empty())
        return path;
    // A device ("\\.\NUL") keeps its own form.
    if (full.size() < kLongFrom || !IsAbsolutePath(full) || StartsWith(full, L"\\\\.\\") ||
        StartsWith(full, L"\\\\?\\"))
        return full;
    if (StartsWith(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::vector<std::uint8_t> CurrentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    const ScopedHandle tokenHandle(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* bytes = static_cast<const std::uint8_t*>(sid);
    return std::vector<std::uint8_t>(bytes, bytes + GetLengthSid(sid));
}

std::vector<std::uint8_t> PrivateSecurityDescriptor(bool inheritable)
{
    std::vector<std::uint8_t> user = CurrentUserSid();
    wchar_t* userText = nullptr;
    if (user.empty() || !ConvertSidToStringSidW(user.data(), &userText))
        return {};
    const std::wstring sid = userText;
    LocalFree(userText);
    // Owner the user; "P": the list is protected from what the parent folder passes on;
    // "FA": all file rights; "OICI": passed on to files and folders created inside; "SY": the
    // system, which runs the services that back up, index and scan files (it can take any file
    // by its privileges anyway, so naming it grants nothing new).
    const wchar_t* inherit = inheritable ? L"OICI" : L"";
    const std::wstring text =
        L"O:" + sid + L"D:P(A;" + inherit + L";FA;;;" + sid + L")(A;" + inherit + L";FA;;;SY)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ULONG size = 0;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                              &descriptor, &size))
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(descriptor);
    std::vector<std::uint8_t> result(bytes, bytes + size);
    LocalFree(descriptor);
    return result;
}

} // namespace platform::windows_backend
