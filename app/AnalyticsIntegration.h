#pragma once

#include "app/InstallerConfig.h"

// The installer's analytics: the tracker started at launch (when the configuration enables
// analytics), the task events sent through it, and its shutdown at exit.

// Starts the location-and-time service and the tracker, and routes task events to it. Errors
// of the tracker's start are swallowed: analytics never stops the installer.
void StartAnalytics(const InstallerConfig& config);

// Sends the crash event when the tracker exists.
void TrackCrash();

// Uploads what is pending, saves the rest and stops the services; safe when nothing started.
void ShutdownAnalytics();
