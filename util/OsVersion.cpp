/*
 * Names the running platform and its version. Windows version numbers become the familiar release
 * names, and other platforms' version text passes through unchanged.
 */
#include "util/OsVersion.h"

#include "platform/SystemInfo.h"

void GetOsVersionName(std::wstring& platform, std::wstring& version)
{
    const platform::PlatformVersion current = platform::GetPlatformVersion();
    platform = current.name;
    // Windows is known by the names of its versions ("XP", "7", "10"), made from its numbers.
    version = current.name == L"Windows" ? WindowsVersionName(current.major, current.minor,
                                                              current.build, current.serverR2)
                                         : current.version;
}

std::wstring WindowsVersionName(unsigned major, unsigned minor, unsigned build, bool serverR2)
{
    // Only the low 16 bits of the build number are kept, and they appear only in the numeric
    // fallback.
    build &= 0xFFFF;
    // Every number below the 5.x line maps to one name.
    if (major <= 4)
        return L"XP-";
    if (major == 5) {
        switch (minor) {
        case 0:
            return L"2K";
        case 1:
            return L"XP";
        case 2:
            // The R2 flag is consulted only for version 5.2.
            return serverR2 ? L"Server 2003 R2" : L"Server 2003";
        default:
            return L"XP+";
        }
    }
    if (major == 6) {
        switch (minor) {
        case 0:
            return L"Vista";
        case 1:
            return L"7";
        case 2:
            return L"8";
        case 3:
            return L"8.1";
        default:
            return L"8.1+";
        }
    }
    if (major == 10)
        return minor == 0 ? L"10" : L"10+";
    // Unknown majors fall back to plain numbers: major 11, minor 0 and build 22000 give
    // "11.0.22000".
    return std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." + std::to_wstring(build);
}
