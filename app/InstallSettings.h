#pragma once

#include "app/InstallerConfig.h"
#include "job/InstallSession.h"

// What an installation takes from the installer's configuration.
InstallSession::Settings InstallSettingsOf(const InstallerConfig& config);
