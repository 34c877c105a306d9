#include "platform/SystemInfo.h"

#include "platform/FileSystem.h"
#include "platform/Utf8.h"
#include "platform/windows/Backend.h"

#include <windows.h>

#include <lm.h>
#include <netlistmgr.h>
#include <objbase.h>
#include <wtsapi32.h>

namespace platform {

namespace {

// A library of the system, loaded from System32 only, for the life of the object.
class SystemLibrary {
public:
    explicit SystemLibrary(const wchar_t* name)
        : m_Module(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
    {
    }
    ~SystemLibrary()
    {
        if (m_Module)
            FreeLibrary(m_Module);
    }
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    template <typename Function>
    Function Find(const char* name) const
    {
        return m_Module ? reinterpret_cast<Function>(
                              reinterpret_cast<void*>(GetProcAddress(m_Module, name)))
                        : nullptr;
    }

private:
    HMODULE m_Module;
};

// The name of the user at the physical console, empty when nobody is logged on there.
std::wstring ConsoleUserName()
{
    using Query = BOOL(WINAPI*)(HANDLE, DWORD, WTS_INFO_CLASS, LPWSTR*, DWORD*);
    using Free = void(WINAPI*)(PVOID);
    const SystemLibrary wtsapi(L"wtsapi32.dll");
    const auto query = wtsapi.Find<Query>("WTSQuerySessionInformationW");
    const auto free = wtsapi.Find<Free>("WTSFreeMemory");
    const DWORD session = WTSGetActiveConsoleSessionId();
    wchar_t* name = nullptr;
    DWORD bytes = 0;
    if (!query || !free || session == 0xFFFFFFFF ||
        !query(WTS_CURRENT_SERVER_HANDLE, session, WTSUserName, &name, &bytes) || !name)
        return {};
    std::wstring user = name;
    free(name);
    return user;
}

} // namespace

bool QueryDiskSpace(const std::wstring& path, DiskSpace& space, long& errorCode)
{
    if (path.empty()) {
        // The call would answer for the current drive, which nobody asked about.
        errorCode = ERROR_PATH_NOT_FOUND;
        return false;
    }
    // A folder of the volume, named with its separator ("C:" is the current folder of C:, and
    // a share's root needs it).
    std::wstring folder = path;
    if (!IsPathSeparator(folder.back()))
        folder.push_back(L'\\');
    ULARGE_INTEGER forCaller{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER totalFree{};
    if (!GetDiskFreeSpaceExW(windows_backend::SystemPath(folder).c_str(), &forCaller, &total,
                             &totalFree)) {
        errorCode = static_cast<long>(GetLastError());
        return false;
    }
    space.freeBytesForCaller = forCaller.QuadPart;
    space.totalBytes = total.QuadPart;
    space.totalFreeBytes = totalFree.QuadPart;
    return true;
}

bool IsProcessElevated()
{
    // Membership as the token uses it: a member whose administrator rights are held back (an
    // administrator's process that was not elevated) counts as none.
    std::uint8_t administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    BOOL member = FALSE;
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
           CheckTokenMembership(nullptr, administrators, &member) && member;
}

bool IsConsoleUserAdministrator()
{
    // The account database's privilege level, which follows membership of the Administrators
    // group whether or not the user runs anything elevated.
    using GetInfo = NET_API_STATUS(WINAPI*)(LPCWSTR, LPCWSTR, DWORD, LPBYTE*);
    using FreeBuffer = NET_API_STATUS(WINAPI*)(LPVOID);
    const std::wstring user = ConsoleUserName();
    const SystemLibrary netapi(L"netapi32.dll");
    const auto getInfo = netapi.Find<GetInfo>("NetUserGetInfo");
    const auto freeBuffer = netapi.Find<FreeBuffer>("NetApiBufferFree");
    LPBYTE buffer = nullptr;
    if (user.empty() || !getInfo || !freeBuffer ||
        getInfo(nullptr, user.c_str(), 1, &buffer) != NERR_Success || !buffer)
        return false;
    const bool administrator =
        reinterpret_cast<USER_INFO_1*>(buffer)->usri1_priv == USER_PRIV_ADMIN;
    freeBuffer(buffer);
    return administrator;
}

PlatformVersion GetPlatformVersion()
{
    PlatformVersion result{L"Windows", {}};
    // The numbers the system itself has, whatever compatibility a manifest asks for (which
    // GetVersionEx would answer with).
    using VersionNumbers = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
    DWORD major = 0;
    DWORD minor = 0;
    DWORD build = 0;
    if (const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        if (const auto numbers = reinterpret_cast<VersionNumbers>(
                reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetNtVersionNumbers"))))
            numbers(&major, &minor, &build);
    }
    result.major = major;
    result.minor = minor;
    result.build = build & 0xFFFF; // the high bits tell a checked build
    result.serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
    result.version = std::to_wstring(result.major) + L"." + std::to_wstring(result.minor) + L"." +
                     std::to_wstring(result.build);
    return result;
}

LocaleParts LocalePartsOf(const std::wstring& localeName)
{
    // The invariant locale ("") names no language of a user.
    if (localeName.empty())
        return {};
    wchar_t language[LOCALE_NAME_MAX_LENGTH];
    wchar_t country[LOCALE_NAME_MAX_LENGTH];
    if (GetLocaleInfoEx(localeName.c_str(), LOCALE_SISO639LANGNAME, language,
                        LOCALE_NAME_MAX_LENGTH) <= 1 ||
        GetLocaleInfoEx(localeName.c_str(), LOCALE_SISO3166CTRYNAME, country,
                        LOCALE_NAME_MAX_LENGTH) <= 1)
        return {};
    return {EncodeUtf8(language), EncodeUtf8(country)};
}

LocaleParts SystemLocaleParts()
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH];
    if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0)
        return {};
    return LocalePartsOf(name);
}

std::optional<ScreenSize> PrimaryScreenSize()
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return ScreenSize{width, height};
}

bool IsMachine64Bit()
{
    if constexpr (sizeof(void*) == 8)
        return true;
    BOOL emulated = FALSE;
    return IsWow64Process(GetCurrentProcess(), &emulated) && emulated;
}

std::optional<Connectivity> ConnectivityFromNetworkList(INetworkListManager& manager)
{
    NLM_CONNECTIVITY flags = NLM_CONNECTIVITY_DISCONNECTED;
    if (FAILED(manager.GetConnectivity(&flags)))
        return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(flags);
    if (bits == 0)
        return Connectivity{0, false};
    VARIANT_BOOL internet = VARIANT_FALSE;
    if (FAILED(manager.IsConnectedToInternet(&internet)))
        internet = VARIANT_FALSE; // some connectivity, none known to reach the Internet
    return Connectivity{bits, internet != VARIANT_FALSE};
}

std::optional<Connectivity> ProbeConnectivity()
{
    // A thread that has COM already keeps it as it is; one that has not gets it for the call.
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::optional<Connectivity> result;
    INetworkListManager* manager = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL,
                                   IID_INetworkListManager, reinterpret_cast<void**>(&manager))) &&
        manager) {
        result = ConnectivityFromNetworkList(*manager);
        manager->Release();
    }
    if (SUCCEEDED(initialised))
        CoUninitialize();
    return result;
}

} // namespace platform
