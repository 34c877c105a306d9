#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace usage_analytics {

// The analytics identity kept on disk between runs, in an INI file:
//   [Base] DistinctId, UserId, URL (the collector the identity was made for), isLogined (OK/NG)
//   [UninstallInfo] AppStore, AppName, AppVersion (written only)
struct IdentityValues {
    bool loggedIn = false;
    std::string userId;
    std::string distinctId;
    std::string storedServerUrl;
};

// The separator of the paths below, and the other one, which paths read from files are
// written with this one instead.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr char kOtherPathSeparator = '/';
#else
inline constexpr char kPathSeparator = '/';
inline constexpr char kOtherPathSeparator = '\\';
#endif

// The identity file named by "Set.ini" beside the executable ([Install] ZQUsageAnalyticsIni),
// with kOtherPathSeparator turned into kPathSeparator; empty when there is none.
std::string ReadSetIniIdentityPath();
std::string ReadSetIniIdentityPath(const std::string& executablePath);

// The per-user folder the identity lives below when "Set.ini" names none.
std::string GetBaseFolder();

// Creates every missing level; false at the first that can't be made.
bool EnsureFolder(const std::string& path);

void LoadIdentity(IdentityValues& state, const std::string& identityFile);
void SaveIdentity(const IdentityValues& state, const std::string& identityFile);
void SaveUninstallInfo(const std::string& identityFile, const std::string& appStore,
                       const std::string& appName, const std::string& appVersion);

// A fresh identifier: a GUID as 36 upper-case characters "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
std::string NewDistinctId();
// The fallback when no GUID can be had: eight draws of a Mersenne Twister printed as lower-case
// hexadecimal in reverse order of drawing (the engine starts from its default state, 5489).
std::string RandomDistinctId(std::mt19937& engine);

// The values read from the identity file are cut to this many bytes.
inline constexpr std::size_t kIdentityValueBytes = 127;

} // namespace usage_analytics
