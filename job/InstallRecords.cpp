/*
 * Reads and writes the installation record: registry values under kInstallRecordKey, entries in
 * the install folder's set.ini, and the analytics INI. LoadInstallRecord and SaveInstallRecord
 * mirror each other, and both derive the uninstall entry from the folder when none is given.
 * IsSameFolder compares paths by their normalised components, so that ShouldKeepPreviousVersion
 * can tell whether a new installation targets the recorded folder.
 */
#include "job/InstallRecords.h"

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/ProfileIni.h"
#include "platform/RegistryStore.h"
#include "util/Folders.h"
#include "util/Guid.h"
#include "util/WideFormat.h"

#include <cwctype>
#include <vector>

namespace {

std::wstring Join(const std::wstring& folder, const wchar_t* name)
{
    // Avoids a doubled separator: "/a/" and "/a" both give "/a/x" for "x"; an empty folder gives
    // the name after a lone separator.
    if (!folder.empty() && platform::IsPathSeparator(folder.back()))
        return folder + name;
    return folder + platform::kPathSeparator + name;
}

std::vector<std::wstring> Components(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    // The loop also runs with start equal to the size, so a trailing separator yields an empty
    // part, which is dropped below.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !platform::IsPathSeparator(path[end]))
            ++end;
#ifdef _WIN32
        // Windows' names compare without case.
        std::wstring part = path.substr(start, end - start);
        for (wchar_t& c : part)
            c = static_cast<wchar_t>(std::towlower(c));
#else
        const std::wstring part = path.substr(start, end - start);
#endif
        // For example "/a/b/../c" gives a, c; the relative "../x" keeps its leading .., giving ..,
        // x; the absolute "/../x" drops it, giving x.
        if (part == L"..") {
            if (!parts.empty() && parts.back() != L"..")
                parts.pop_back();
            else if (!platform::IsAbsolutePath(path))
                parts.push_back(part); // a relative path may climb above its start
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

} // namespace

std::pair<bool, std::wstring> RegReadString(const std::wstring& name)
{
    const auto value = platform::RegistryStore::ReadString(kInstallRecordKey, name);
    if (!value)
        return {false, std::wstring()};
    // A value stored with its terminator, or any NUL, ends there.
    return {true, value->substr(0, value->find(L'\0'))};
}

bool RegWriteString(const std::wstring& name, const std::wstring& text)
{
    return platform::RegistryStore::WriteString(kInstallRecordKey, name, text);
}

InstallRecord LoadInstallRecord()
{
    InstallRecord record;
    // A missing value becomes an empty field through .second.
    record.previousInstallFolder = RegReadString(L"InstallPath").second;
    record.previousUninstaller = RegReadString(L"UnInstallEp").second;
    if (record.previousUninstaller.empty() && !record.previousInstallFolder.empty())
        record.previousUninstaller = Join(record.previousInstallFolder, L"uninst.ep");
    return record;
}

void SaveInstallRecord(const std::wstring& installFolder, std::wstring uninstallEntry)
{
    RegWriteString(L"InstallPath", installFolder);
    if (uninstallEntry.empty())
        uninstallEntry = Join(installFolder, L"uninst.ep");
    // Only an entry that exists is recorded, so an earlier UnInstallEp value stays when the new
    // installation has none.
    if (platform::PathExists(uninstallEntry))
        RegWriteString(L"UnInstallEp", uninstallEntry);
}

bool IsSameFolder(const std::wstring& a, const std::wstring& b)
{
    const bool aAbsolute = platform::IsAbsolutePath(a);
    const bool bAbsolute = platform::IsAbsolutePath(b);
    // Absoluteness is compared on its own because Components drops the leading separator: "/a" and
    // "a" have the same parts.
    return aAbsolute == bAbsolute && Components(a) == Components(b);
}

bool ShouldKeepPreviousVersion(const std::wstring& folder,
                               const std::wstring& previousInstallFolder)
{
    if (!IsSameFolder(previousInstallFolder, folder))
        return false;
    constexpr std::size_t kBufferChars = 20;
    // A missing key or file reads as the default "true" and keeps the version; any other text,
    // even "TRUE", means removal.
    return platform::GetProfileString(Join(folder, L"set.ini"), L"Uninstall", L"IsOverride",
                                      L"true", kBufferChars) == L"true";
}

std::wstring DataFolder()
{
    std::wstring base = platform::UserDataFolder();
    // Falls back to the common documents folder when there is no user data folder.
    if (base.empty())
        base = platform::CommonDocumentsFolder();
    return Join(Join(base, L"ValkoData"), L"QZPelinora");
}

void WriteInstallerFacts(const std::wstring& installFolder)
{
    const std::wstring setIni = Join(installFolder, L"set.ini");
    platform::WriteProfileString(setIni, L"Install", L"APPStore",
                                 platform::FileNameOf(platform::ExecutablePath()));
    platform::WriteProfileString(setIni, L"Install", L"AppName", L"Pelinora");
    platform::WriteProfileString(setIni, L"Install", L"DeviceID", NewGuidText());

    const std::wstring dataFolder = DataFolder();
    // Without the data folder, the analytics INI is neither written nor named in set.ini.
    if (!CreateFolderChain(dataFolder))
        return;
    const std::wstring analyticsIni = Join(dataFolder, L"ZQUsageAnalytics.ini");
    platform::WriteProfileString(setIni, L"Install", L"ZQUsageAnalyticsIni", analyticsIni);
    const platform::LocalTime now = platform::CurrentLocalTime();
    wchar_t time[64];
    const std::size_t length =
        util::FormatWide(time, 64, L"%d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                         now.hour, now.minute, now.second);
    // length comes from FormatWide, so the string holds only the formatted characters.
    platform::WriteProfileString(analyticsIni, L"Init", L"UpdateTime", std::wstring(time, length));
}
