#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct DiskSpace {
    std::uint64_t freeBytesForCaller = 0;
    std::uint64_t totalBytes = 0;
    std::uint64_t totalFreeBytes = 0;
};

// Free space of the volume that holds `path`. On failure `errorCode` is the system's error.
bool QueryDiskSpace(const std::wstring& path, DiskSpace& space, long& errorCode);

// The process runs with administrator rights.
bool IsProcessElevated();

// The user of the active console session may administer the machine; false when unknown.
bool IsConsoleUserAdministrator();

struct PlatformVersion {
    std::wstring name;    // "Linux", "Windows"
    std::wstring version; // the distribution's version, else the kernel release; "10.0.19045"
    // Windows: the system's own version numbers (the build's low 16 bits), and whether it is
    // Server 2003 R2; 0 and false elsewhere.
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
    bool serverR2 = false;
};

PlatformVersion GetPlatformVersion();

#ifndef _WIN32
// Parses /etc/os-release content for VERSION_ID; empty when absent.
std::wstring OsReleaseVersionId(const std::string& osRelease);
#endif

// The user's locale as language and country codes ("zh", "CN" from LANG=zh_CN.UTF-8); empty
// when the locale names none (C, POSIX).
struct LocaleParts {
    std::string language;
    std::string country;
};
LocaleParts SystemLocaleParts();
#ifdef _WIN32
// The parts of a Windows locale name ("zh-CN", "sr-Latn-RS"), as the system's locale data has
// them; empty unless it names both.
LocaleParts LocalePartsOf(const std::wstring& localeName);
#endif

// The primary display's size in pixels; nullopt when no display can be reached.
struct ScreenSize {
    int width = 0;
    int height = 0;
};
std::optional<ScreenSize> PrimaryScreenSize();

// The machine runs a 64-bit kernel (whatever this process is built as).
bool IsMachine64Bit();

// Network connectivity in the terms of the Windows network-list service.
inline constexpr std::uint32_t kConnectivityLocalNetwork = 0x20;
inline constexpr std::uint32_t kConnectivityInternet = 0x40;

struct Connectivity {
    std::uint32_t flags = 0;
    bool connectedToInternet = false;
};

// nullopt when no connectivity service answered (the probe did not run). On Windows it uses
// COM on the calling thread, initialising it for the call when the thread has not.
std::optional<Connectivity> ProbeConnectivity();

#ifdef _WIN32
} // namespace platform

struct INetworkListManager;

namespace platform {

// The probe's questions to a network-list manager: its connectivity flags, and whether it is
// connected to the Internet when they are not 0. nullopt when it does not answer.
std::optional<Connectivity> ConnectivityFromNetworkList(INetworkListManager& manager);
#else
// NetworkManager's connectivity state (0 unknown, 1 none, 2 portal, 3 limited, 4 full).
std::optional<Connectivity> ConnectivityFromNetworkManager(std::uint32_t state);
#endif

} // namespace platform
