#pragma once

#include <optional>
#include <string>

namespace usage_analytics {

struct OsNameAndVersion {
    std::string name;    // "Linux" here
    std::string version; // the distribution's version
};

OsNameAndVersion GetOsNameAndVersion();

// The Windows version names, as pure functions of the numbers the system reports.
// Stage 1 (the kernel's version numbers) names only 8.1, 10 and later; nothing otherwise.
std::optional<std::string> WindowsVersionFromNumbers(unsigned major, unsigned minor,
                                                     unsigned build);
// Stage 2 (the version information): names by major.minor and the product facts.
struct WindowsVersionInfo {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
    unsigned platformId = 2; // 1 = Windows 9x, 2 = NT
    bool workstation = true;
    bool amd64 = false;    // processor architecture 9
    bool serverR2 = false; // SM_SERVERR2
};
std::string WindowsVersionFromInfo(const WindowsVersionInfo& info);

struct LocaleTexts {
    std::string locale;
    std::string language;
    std::string country;
};

// From the locale text given to the tracker ("zh_CN"), else from the system's locale.
LocaleTexts GetLocaleTexts(const std::string& localeText);

// The counterpart of "64-bit Windows": a 64-bit process or machine.
bool Is64BitWindows();

// "Mozilla/5.0(" + name + " " + version + "; Win64;)" (or "Win32;)").
std::string BuildUserAgent();

} // namespace usage_analytics
