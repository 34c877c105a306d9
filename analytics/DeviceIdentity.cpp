/*
 * Keeps the analytics identity in an INI file and mints new identifiers. The identity file's
 * location can come from Set.ini beside the executable; otherwise callers use the per-user base
 * folder, which EnsureFolder creates. LoadIdentity reads the [Base] values and, when no distinct
 * ID is stored, creates one and writes the whole state back, so the ID is not empty after it
 * returns. All text passes through UTF-8 conversions on its way to and from the profile functions.
 */
#include "analytics/DeviceIdentity.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/Guid.h"
#include "platform/ProfileIni.h"
#include "util/Folders.h"
#include "util/TextConversion.h"

#include <algorithm>
#include <cstdio>

namespace usage_analytics {

namespace {

// One more than the value limit, which leaves room for the terminator the profile reader needs.
constexpr std::size_t kBufferChars = kIdentityValueBytes + 1;

// The analytics layer's text, paths among it, is UTF-8 like the records it sends.
std::wstring Wide(const std::string& text)
{
    return ToWide(text, platform::kCodePageUtf8);
}
std::string Narrow(const std::wstring& text)
{
    return ToNarrow(text, platform::kCodePageUtf8);
}

std::string ReadValue(const std::string& file, const wchar_t* section, const wchar_t* key)
{
    std::string value =
        Narrow(platform::GetProfileString(Wide(file), section, key, L"", kBufferChars));
    if (value.size() > kIdentityValueBytes)
        value.resize(kIdentityValueBytes); // a byte buffer of 128 cuts bytes, not characters
    return value;
}

void WriteValue(const std::string& file, const wchar_t* section, const wchar_t* key,
                const std::string& value)
{
    platform::WriteProfileString(Wide(file), section, key, Wide(value));
}

std::string Slashes(std::string text)
{
    std::replace(text.begin(), text.end(), kOtherPathSeparator, kPathSeparator);
    return text;
}

} // namespace

std::string ReadSetIniIdentityPath()
{
    return ReadSetIniIdentityPath(Narrow(platform::ExecutablePath()));
}

std::string ReadSetIniIdentityPath(const std::string& executablePath)
{
    if (executablePath.empty())
        return {};
    std::string folder = Slashes(executablePath);
    // Keeps everything up to and including the last separator: "/opt/app/bin/run" gives
    // "/opt/app/bin/".
    folder = folder.substr(0, folder.rfind(kPathSeparator) + 1);
    if (folder.empty() || folder.back() != kPathSeparator)
        folder += kPathSeparator;
    const std::string setIni = folder + "Set.ini";
    if (!platform::PathExists(Wide(setIni)))
        return {};
    // A path stored with the other separator is converted to this platform's separator.
    return Slashes(ReadValue(setIni, L"Install", L"ZQUsageAnalyticsIni"));
}

std::string GetBaseFolder()
{
    return Narrow(platform::LocalAppDataFolder());
}

bool EnsureFolder(const std::string& path)
{
    return CreateFolderLevels(Wide(Slashes(path)));
}

void LoadIdentity(IdentityValues& state, const std::string& identityFile)
{
    // Resetting first means values from an earlier file never survive a missing one.
    state = IdentityValues();
    if (platform::PathExists(Wide(identityFile))) {
        state.distinctId = ReadValue(identityFile, L"Base", L"DistinctId");
        state.userId = ReadValue(identityFile, L"Base", L"UserId");
        // Only the exact text "OK" means logged in; any other text, an absent key included, means
        // logged out.
        state.loggedIn = ReadValue(identityFile, L"Base", L"isLogined") == "OK";
        state.storedServerUrl = ReadValue(identityFile, L"Base", L"URL");
    }
    // Reached both for a missing file and for one without a DistinctId; the new ID is saved
    // together with whatever else was read.
    if (state.distinctId.empty()) {
        state.distinctId = NewDistinctId();
        SaveIdentity(state, identityFile);
    }
}

void SaveIdentity(const IdentityValues& state, const std::string& identityFile)
{
    WriteValue(identityFile, L"Base", L"DistinctId", state.distinctId);
    WriteValue(identityFile, L"Base", L"UserId", state.userId);
    WriteValue(identityFile, L"Base", L"URL", state.storedServerUrl);
    WriteValue(identityFile, L"Base", L"isLogined", state.loggedIn ? "OK" : "NG");
}

void SaveUninstallInfo(const std::string& identityFile, const std::string& appStore,
                       const std::string& appName, const std::string& appVersion)
{
    WriteValue(identityFile, L"UninstallInfo", L"AppStore", appStore);
    WriteValue(identityFile, L"UninstallInfo", L"AppName", appName);
    WriteValue(identityFile, L"UninstallInfo", L"AppVersion", appVersion);
}

std::string NewDistinctId()
{
    // The platform's GUIDs come from the kernel's random source and do not fail; the random
    // fallback stays for a platform whose GUID source can.
    const platform::Guid guid = platform::NewGuid();
    char text[40];
    // Every field is zero-padded upper-case hex in groups of 8-4-4-4-12 digits, which makes 36
    // characters with the dashes.
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.data1,
                  static_cast<unsigned>(guid.data2), static_cast<unsigned>(guid.data3),
                  static_cast<unsigned>(guid.data4[0]), static_cast<unsigned>(guid.data4[1]),
                  static_cast<unsigned>(guid.data4[2]), static_cast<unsigned>(guid.data4[3]),
                  static_cast<unsigned>(guid.data4[4]), static_cast<unsigned>(guid.data4[5]),
                  static_cast<unsigned>(guid.data4[6]), static_cast<unsigned>(guid.data4[7]));
    return text;
}

std::string RandomDistinctId(std::mt19937& engine)
{
    // Each draw lies between 0 and 2147483646, so it prints in at most 8 hex digits.
    std::uniform_int_distribution<std::uint32_t> distribution(0, 2147483646);
    std::uint32_t drawn[8];
    for (auto& value : drawn)
        value = distribution(engine);
    // Printed in reverse order of drawing; the fourth and fifth printed values are shaped.
    const std::uint32_t printed[8] = {
        drawn[7], drawn[6], drawn[5], (drawn[4] & 0xFFF) | 0x4000, (drawn[3] % 0x3FFF) + 0x8000,
        drawn[2], drawn[1], drawn[0]};
    // The fourth printed value lies between 0x4000 and 0x4FFF and the fifth between 0x8000 and
    // 0xBFFE. Unpadded values take 1 to 8 digits each, so the text is at most 64 digits plus 4
    // dashes, 69 bytes with the terminator, which fits in 96.
    char text[96];
    std::snprintf(text, sizeof text, "%x%x-%x-%x-%x-%x%x%x", printed[0], printed[1], printed[2],
                  printed[3], printed[4], printed[5], printed[6], printed[7]);
    return text;
}

} // namespace usage_analytics
