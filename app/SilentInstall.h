#pragma once

#include "app/CommandLine.h"
#include "app/InstallerConfig.h"
#include "job/StopPolicy.h"

// The installation without a window ("-silent=true [-installdir=FOLDER]"): runs the whole
// download-and-install job, prints one line per stage report on standard output and returns
// the process's exit code.
int RunSilentInstallation(const InstallerConfig& config, const CommandLineMap& switches);

// Exit codes of a silent installation: those of its outcomes (job/StopPolicy.h), and this.
inline constexpr int kSilentFolderUnusable = 5;
