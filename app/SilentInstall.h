#pragma once

#include "app/CommandLine.h"
#include "app/InstallerConfig.h"

// The installation without a window ("-silent=true [-installdir=FOLDER]"): runs the whole
// download-and-install job, prints one line per stage report on standard output and returns
// the process's exit code.
int RunSilentInstallation(const InstallerConfig& config, const CommandLineMap& switches);

// Exit codes of a silent installation.
inline constexpr int kSilentInstalled = 0;
inline constexpr int kSilentDownloadFailed = 2;
inline constexpr int kSilentInstallFailed = 3;
inline constexpr int kSilentUninstallFailed = 4;
inline constexpr int kSilentFolderUnusable = 5;
