#pragma once

#include <functional>
#include <string>

// How every worker of the download-and-install job reports: (code, value, text), called on
// the reporting worker's thread. The codes are those of `report::Code`.
using StatusCallback = std::function<void(int code, double value, const std::wstring& text)>;

namespace report {

// The report codes; their numbers are part of the job's interface (and of its log).
enum Code : int {
    // The package download: started, progress (value: the fraction done), in place, failed
    // (value: the downloader's last result).
    kDownloadStarted = 1001,
    kDownloadProgress = 1002,
    kDownloaded = 1003,
    kDownloadFailed = 1004,
    // The package run: started, progress (value: the package's fraction), installed, failed.
    kInstallStarted = 2001,
    kInstallProgress = 2002,
    kInstalled = 2003,
    kInstallFailed = 2004,
    // Facts about the installed product from the package's status output.
    kInstallPath = 3000,
    kExecutablePath = 3001,
    kUninstallerPath = 3002,
    kUninstallEntry = 3003,
    kStartUrl = 3004,
    kStartupStyle = 3005, // value: 0 none, 1 automatic, 2 by the user
    kTopShowDetention = 3007,
    kFinishCloseDetention = 3008,
    kMessage = 3009,
    // Removal of the previous version: started or progress, removed, failed.
    kRemoveProgress = 5002,
    kRemoved = 5003,
    kRemoveFailed = 5004,
};

} // namespace report
