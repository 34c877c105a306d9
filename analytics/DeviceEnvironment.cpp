/*
 * Gathers the device facts the analytics messages carry: the OS name and version as UTF-8, Windows
 * version names computed from version numbers, the locale split into language and country, whether
 * the system is 64-bit, and a user-agent text built from these. The Windows naming functions are
 * pure and work only from the numbers given to them.
 */
#include "analytics/DeviceEnvironment.h"

#include "platform/CodePage.h"
#include "platform/SystemInfo.h"
#include "util/TextConversion.h"

namespace usage_analytics {

namespace {

std::string Numeric(unsigned major, unsigned minor, unsigned build)
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
}

} // namespace

OsNameAndVersion GetOsNameAndVersion()
{
    const platform::PlatformVersion version = platform::GetPlatformVersion();
    return {ToNarrow(version.name, platform::kCodePageUtf8),
            ToNarrow(version.version, platform::kCodePageUtf8)};
}

std::optional<std::string> WindowsVersionFromNumbers(unsigned major, unsigned minor, unsigned build)
{
    // Only the low 16 bits of the build are kept: 70000 becomes 4464, so (11, 2, 70000) gives
    // "11.2.4464".
    build &= 0xFFFF;
    if (major == 6 && minor == 3)
        return "8.1";
    if (major == 10 && minor == 0)
        return "10";
    if (major > 10)
        return Numeric(major, minor, build);
    // Any other pair, 6.1 among them, yields nothing at this stage.
    return std::nullopt;
}

std::string WindowsVersionFromInfo(const WindowsVersionInfo& info)
{
    const unsigned major = info.major;
    const unsigned minor = info.minor;
    // platformId tells NT 4.0 (2) apart from 95 (1), which share version 4.0.
    if (major == 4 && minor == 0 && info.platformId == 2)
        return "NT4.0";
    if (major == 4 && minor == 0 && info.platformId == 1)
        return "95";
    if (major == 4 && minor == 10)
        return "98";
    if (major == 4 && minor == 90)
        return "WinMe";
    if (major == 5 && minor == 0)
        return "2K";
    if (major == 5 && minor == 1)
        return "XP";
    if (major == 5 && minor == 2) {
        if (info.workstation && info.amd64)
            return "XP64";
        return info.serverR2 ? "Server 2003 R2" : "Server 2003";
    }
    if (major == 6 && minor == 0)
        return info.workstation ? "Vista" : "Server 2008";
    if (major == 6 && minor == 1)
        return info.workstation ? "7" : "Server 2008 R2";
    if (major == 6 && minor == 2)
        return info.workstation ? "8" : "Server 2012";
    // Every pair without a name falls back to the dotted numbers, this time with the build
    // unmasked.
    return Numeric(major, minor, info.build);
}

LocaleTexts GetLocaleTexts(const std::string& localeText)
{
    LocaleTexts texts;
    const std::size_t separator = localeText.find('_');
    // The text is split at the first '_', so "zh_CN" gives "zh" and "CN"; text without '_', or
    // starting with it, leaves the language empty and falls through to the system locale.
    if (!localeText.empty() && separator != std::string::npos) {
        texts.language = localeText.substr(0, separator);
        texts.country = localeText.substr(separator + 1);
        texts.locale = localeText;
    }
    if (texts.language.empty()) {
        const platform::LocaleParts system = platform::SystemLocaleParts();
        // The system locale is used only when it has both parts; otherwise all three texts stay
        // empty.
        if (!system.language.empty() && !system.country.empty())
            texts = {system.language + "_" + system.country, system.language, system.country};
    }
    return texts;
}

bool Is64BitWindows()
{
    // A 64-bit pointer already proves a 64-bit system, so only a 32-bit build needs to ask the
    // platform.
    return sizeof(void*) == 8 || platform::IsMachine64Bit();
}

std::string BuildUserAgent()
{
    const OsNameAndVersion os = GetOsNameAndVersion();
    return "Mozilla/5.0(" + os.name + " " + os.version + "; Win" +
           (Is64BitWindows() ? "64;)" : "32;)");
}

} // namespace usage_analytics
