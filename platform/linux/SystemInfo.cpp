/*
 * Answers system questions for the Linux backend: disk space, root or administrator status,
 * distribution version, locale, primary screen size, machine word size and network connectivity.
 * The functions don't depend on each other. The seat and connectivity queries go through the
 * libsystemd functions that Systemd() loads at run time. Those two give up, with false or nullopt,
 * when the library is missing.
 */
#include "platform/SystemInfo.h"

#include "platform/FileSystem.h"
#include "platform/linux/NativeText.h"
#include "platform/linux/SystemdLibrary.h"
#include "platform/Utf8.h"

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <SDL2/SDL.h>
#include <string>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace platform {

bool QueryDiskSpace(const std::wstring& path, DiskSpace& space, long& errorCode)
{
    struct statvfs info {};
    // An empty path fails the way a missing file would, with ENOENT.
    if (path.empty()) {
        errorCode = ENOENT;
        return false;
    }
    if (statvfs(linux_backend::ToNative(path).c_str(), &info) != 0) {
        errorCode = errno;
        return false;
    }
    // Block counts are in units of f_frsize, and f_bavail leaves out the blocks reserved for root
    // while f_bfree includes them. For example, 1000 blocks of 4096 bytes give 4,096,000 bytes.
    // Widening to 64 bits before multiplying keeps the product from overflowing a 32-bit count.
    space.freeBytesForCaller = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    space.totalBytes = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
    space.totalFreeBytes = static_cast<std::uint64_t>(info.f_bfree) * info.f_frsize;
    return true;
}

bool IsProcessElevated()
{
    // Only the effective user counts, so a set-user-ID root program is elevated even when another
    // user runs it.
    return geteuid() == 0;
}

bool IsConsoleUserAdministrator()
{
    // Without libsystemd no seat is known, as when the machine has none.
    const linux_backend::SystemdLibrary* sd = linux_backend::Systemd();
    char* session = nullptr;
    uid_t user = 0;
    if (sd == nullptr || sd->seatGetActive("seat0", &session, &user) < 0)
        return false;
    // Only the user is needed, so the session name the library allocated is freed at once.
    std::free(session);

    // A fixed-size buffer: any lookup failure, or an unknown user, means not an administrator.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* account = nullptr;
    if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &account) != 0 || !account)
        return false;

    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When the list is too short, getgrouplist fails and sets count to the number of groups
    // needed, so the second call uses a list of that size. The resize after it trims the list to
    // the groups actually returned.
    if (getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    groups.resize(static_cast<std::size_t>(count));

    // Membership in any one of these groups counts; a group the system doesn't define is skipped.
    for (const char* adminGroup : {"sudo", "wheel", "admin"}) {
        std::vector<char> groupBuffer(16384);
        group groupEntry{};
        group* found = nullptr;
        if (getgrnam_r(adminGroup, &groupEntry, groupBuffer.data(), groupBuffer.size(), &found) !=
                0 ||
            !found)
            continue;
        for (gid_t member : groups)
            if (member == found->gr_gid)
                return true;
    }
    return false;
}

std::wstring OsReleaseVersionId(const std::string& osRelease)
{
    // Takes the first VERSION_ID line, so VERSION_ID="12.4" gives 12.4. Without such a line the
    // result is empty.
    std::string_view rest = osRelease;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.substr(0, 11) != "VERSION_ID=")
            continue;
        line.remove_prefix(11);
        // Quotes are removed only when both ends carry the same quote character; no escapes are
        // undone.
        if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') &&
            line.back() == line.front())
            line = line.substr(1, line.size() - 2);
        return DecodeUtf8(line);
    }
    return {};
}

PlatformVersion GetPlatformVersion()
{
    PlatformVersion result{L"Linux", {}};
    // The first file with a non-empty VERSION_ID wins, each read up to 64 KiB. Otherwise the
    // kernel's release string is used, and if uname fails too, the version stays empty.
    for (const wchar_t* file : {L"/etc/os-release", L"/usr/lib/os-release"}) {
        if (const auto content = ReadFileBytes(file, std::size_t{64} * 1024)) {
            result.version = OsReleaseVersionId(*content);
            if (!result.version.empty())
                return result;
        }
    }
    utsname names{};
    if (uname(&names) == 0)
        result.version = linux_backend::FromNative(names.release);
    return result;
}

LocaleParts SystemLocaleParts()
{
    // The first of the variables that decide LC_MESSAGES-like texts, as the C library reads them.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string text = value;
        // The codeset and modifier are cut off: "de_AT.UTF-8@euro" becomes "de_AT", which gives
        // "de" and "AT".
        text = text.substr(0, text.find_first_of(".@"));
        const std::size_t separator = text.find('_');
        // The first set variable decides even when it is malformed: "C", "POSIX", "_AT" or "de_"
        // give empty parts without trying the later variables.
        if (separator == std::string::npos || separator == 0 || separator + 1 == text.size())
            return {};
        return {text.substr(0, separator), text.substr(separator + 1)};
    }
    return {};
}

std::optional<ScreenSize> PrimaryScreenSize()
{
    // A video subsystem of its own, so this neither needs nor disturbs the windows' one.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return std::nullopt;
    SDL_Rect bounds{};
    // Display 0 is taken as the primary screen. The subsystem is shut down again before the result
    // is checked, on success and failure alike.
    const bool known = SDL_GetNumVideoDisplays() > 0 && SDL_GetDisplayBounds(0, &bounds) == 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!known)
        return std::nullopt;
    return ScreenSize{bounds.w, bounds.h};
}

bool IsMachine64Bit()
{
    utsname names{};
    // The kernel's architecture is what is asked, so a 32-bit build on a 64-bit kernel still
    // answers true. Only when uname fails does the build's pointer size decide, and machines not
    // listed count as 32-bit.
    if (uname(&names) != 0)
        return sizeof(void*) == 8;
    const std::string machine = names.machine;
    return machine == "x86_64" || machine == "aarch64" || machine == "ppc64le" ||
           machine == "s390x" || machine == "riscv64" || machine == "ia64";
}

std::optional<Connectivity> ConnectivityFromNetworkManager(std::uint32_t state)
{
    switch (state) {
    case 1: // none
        return Connectivity{0, false};
    case 2: // behind a portal
    case 3: // limited
        // A portal and limited connectivity both reach only the local network, so both count as
        // offline.
        return Connectivity{kConnectivityLocalNetwork, false};
    case 4: // full
        return Connectivity{kConnectivityInternet, true};
    default: // unknown: the service could not tell
        return std::nullopt;
    }
}

std::optional<Connectivity> ProbeConnectivity()
{
    // Without libsystemd there is no system bus to ask, as when it isn't running.
    const linux_backend::SystemdLibrary* sd = linux_backend::Systemd();
    sd_bus* bus = nullptr;
    if (sd == nullptr || sd->busOpenSystem(&bus) < 0)
        return std::nullopt;
    // An unresponsive service must not hold the caller for the bus's default 25 seconds.
    sd->busSetMethodCallTimeout(bus, std::uint64_t{5} * 1000 * 1000);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    std::uint32_t state = 0;
    // 'u' asks for an unsigned 32-bit property, which is read straight into state.
    const int result = sd->busGetPropertyTrivial(
        bus, "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
        "org.freedesktop.NetworkManager", "Connectivity", &error, 'u', &state);
    // The error is freed and the bus closed on every path, before the result is looked at; freeing
    // an error that was never set does nothing.
    sd->busErrorFree(&error);
    sd->busFlushCloseUnref(bus);
    if (result < 0)
        return std::nullopt;
    return ConnectivityFromNetworkManager(state);
}

} // namespace platform
