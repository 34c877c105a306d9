#pragma once

#include <string>
#include <utility>

// What one installation leaves for the next: the registry values "InstallPath" and
// "UnInstallEp", the install folder's "set.ini", and the analytics INI in the data folder.
// Failures here never stop an installation and are never shown.

inline constexpr const wchar_t* kInstallRecordKey = L"Software\\ValkoSoft\\Pelinora";

// (found, value) of a value under the product's key.
std::pair<bool, std::wstring> RegReadString(const std::wstring& name);
bool RegWriteString(const std::wstring& name, const std::wstring& text);

struct InstallRecord {
    std::wstring previousInstallFolder;
    std::wstring previousUninstaller;
};

// Empty fields when nothing is recorded; a folder without an uninstaller entry implies the
// folder's "uninst.ep".
InstallRecord LoadInstallRecord();

// Records the folder, and the uninstall entry (the folder's "uninst.ep" when empty) only when
// that file exists.
void SaveInstallRecord(const std::wstring& installFolder, std::wstring uninstallEntry);

// Whether an installation into `folder` goes over the previous version without removing it:
// only into the same folder, and only while that folder's set.ini does not turn "IsOverride"
// off.
bool ShouldKeepPreviousVersion(const std::wstring& folder,
                               const std::wstring& previousInstallFolder);

// Facts about this installer in the install folder's set.ini (a fresh DeviceID at every write)
// and the time of the write in the analytics INI when the data folder can be had.
void WriteInstallerFacts(const std::wstring& installFolder);

// <user data>/ValkoData/QZPelinora
std::wstring DataFolder();

// The two folders name the same place once "." and ".." and repeated or trailing separators
// are resolved (no file system access; names compare exactly, as the file system does).
bool IsSameFolder(const std::wstring& a, const std::wstring& b);
